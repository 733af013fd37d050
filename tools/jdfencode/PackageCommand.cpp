#include "PackageCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "DeviceCommand.h"
#include "Modules.h"
#include "Subject.h"

namespace vyr {
namespace tools {

namespace {

namespace pkg = ctlrsvc::jdfpackage;
using pkg::SubmitOutcome;

constexpr long kMaxTimeoutSeconds = 86400;
constexpr std::size_t kMaxSenderIdLength = 63;  // a JDF shortString

// Standard input as a print file, read block by block as a file is; a regular file redirected
// to it has a size.
class StandardInputSource final : public pkg::Source {
public:
    StandardInputSource()
    {
        struct stat info {};
        if (::fstat(STDIN_FILENO, &info) != 0) {
            throw ToolError(kExitUsage, "cannot read standard input: " + systemError(errno));
        }
        // Only a regular file gets a size, counted from the current offset: a file of 1000 bytes
        // of which 200 are already read gives 800. A pipe or terminal leaves size_ empty.
        if (S_ISREG(info.st_mode)) {
            off_t const at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
            size_ = static_cast<std::uint64_t>(info.st_size - (at > 0 ? at : 0));
        }
    }

    std::size_t read(char* buffer, std::size_t size) override
    {
        for (;;) {
            ssize_t const n = ::read(STDIN_FILENO, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem_ = "cannot read standard input: " + systemError(errno);
                return 0;
            }
            consumed_ += static_cast<std::uint64_t>(n);
            if (size_ && (consumed_ > *size_ || (n == 0 && consumed_ != *size_))) {
                problem_ = "standard input changed its size while it was read";
                return 0;
            }
            return static_cast<std::size_t>(n);
        }
    }
    std::optional<std::uint64_t> size() const override { return size_; }
    std::string problem() const override { return problem_; }

private:
    std::optional<std::uint64_t> size_;
    std::uint64_t consumed_ = 0;
    std::string problem_;
};

std::unique_ptr<pkg::Source> openDocument(std::string const& path)
{
    if (path == "-") return std::make_unique<StandardInputSource>();
    auto file = std::make_unique<pkg::FileSource>(path);
    if (!file->problem().empty()) throw ToolError(kExitUsage, file->problem());
    return file;
}

// Passes the package's bytes on to an OutputFile that it does not own. It never commits; that is
// left to whoever knows that the package is whole.
class OutputSink final : public pkg::Sink {
public:
    explicit OutputSink(OutputFile& output) : output_(output) {}
    void write(char const* data, std::size_t size) override { output_.write(data, size); }

private:
    OutputFile& output_;
};

// verbose: every line of the device's texts on standard error.
int submit(pkg::Package& package, std::string const& url, long timeoutSeconds,
           long maxTimeSeconds, OutputFile* copy, bool verbose)
{
    std::optional<OutputSink> copySink;
    if (copy != nullptr) copySink.emplace(*copy);
    pkg::SubmitOptions options;
    options.url = url;
    options.timeoutSeconds = timeoutSeconds;
    options.maxTimeSeconds = maxTimeSeconds;
    options.caFile = trustedCertificates();
    options.copy = copySink ? &*copySink : nullptr;
    pkg::SubmitResult const result = pkg::submitPackage(package, options);
    // The copy is kept once the whole package has been sent, whatever the device answers.
    if (copy != nullptr && package.complete()) copy->commit();
    bool const answered =
        result.outcome == SubmitOutcome::Accepted || result.outcome == SubmitOutcome::Refused;
    if (answered) printDeviceAnswer(result);
    if (result.outcome == SubmitOutcome::Accepted) {
        std::cout.flush();
        return DeviceCommand::followSubmission(url, result.queueEntryId);
    }
    throw ToolError(deviceExitStatus(result.outcome), deviceProblem(result, verbose));
}

}  // namespace

void PackageCommand::addOptions(CLI::App& app, CLI::Option*)
{
    app.add_flag("--jmf", jmf_,
                 "put a JMF SubmitQueueEntry command in front of the ticket as the package's "
                 "root (for a JMF endpoint: .mjm)");
    app.add_flag("--base64", base64_,
                 "encode every part in base64 (for channels that carry 7 bits only); without it "
                 "parts are binary");
    // The defaults in the help texts are read from the fields before parsing, so a changed initial
    // value changes the help with it.
    app.add_option("--sender-id", senderId_, "the JMF's SenderID (default " + senderId_ + ")")
        ->type_name("ID")
        ->check([](std::string const& value) {
            // CLI11 takes an empty string as valid and any other as the error message: 63 is
            // accepted, 0 and 64 are not.
            return value.empty() || value.size() > kMaxSenderIdLength
                       ? "ID must have 1 to " + std::to_string(kMaxSenderIdLength) + " characters"
                       : std::string();
        });
    CLI::Option* submitOption =
        app.add_option("--submit", submitUrl_,
                       "post the JMF package to a device's JMF endpoint (http:// or https://) "
                       "and print its answer (ReturnCode, QueueEntryID, Notifications); with -o "
                       "the package sent is also kept in FILE once it has been sent whole")
            ->type_name("URL")
            ->check(deviceUrl());
    // As set up here, --timeout requires --submit; DeviceCommand::linkOptions is where the device
    // modes come to share it. The same holds for --max-time.
    app.add_option("--timeout", timeoutSeconds_,
                   "seconds (1 to " + std::to_string(kMaxTimeoutSeconds) +
                       ") that --submit and --device wait for a connection and for any "
                       "progress, the device's answer included (default " +
                       std::to_string(timeoutSeconds_) + "); with --wait also the bound of the "
                       "whole wait (default none)")
        ->type_name("S")
        ->needs(submitOption)
        ->check(wholeNumber(1, kMaxTimeoutSeconds));
    app.add_option("--max-time", maxTimeSeconds_,
                   "seconds (1 to " + std::to_string(kMaxTimeoutSeconds) +
                       ") that one exchange with the device (--submit, --device) may take in "
                       "all, however steadily it progresses (default " +
                       std::to_string(maxTimeSeconds_) + ")")
        ->type_name("S")
        ->needs(submitOption)
        ->check(wholeNumber(1, kMaxTimeoutSeconds));
}

void PackageCommand::linkOptions(CLI::App& app) { verbose_ = app.get_option_no_throw("--verbose"); }

int PackageCommand::run(Invocation const& invocation)
{
    requireSubject(invocation, "TICKET");
    std::string const& documentPath = invocation.argument;
    if (invocation.subject == "-" && documentPath == "-") {
        throw ToolError(kExitUsage,
                        "TICKET and --package DOCUMENT cannot both be standard input");
    }
    warnAboutSourceDateEpoch();
    bool const submitting = !submitUrl_.empty();
    std::string const& outputPath = invocation.output;
    if (submitting && outputPath == "-") {
        throw ToolError(kExitUsage,
                        "--submit prints the device's answer: its copy (-o) must be a file");
    }
    // The output is opened first, so that a path that cannot be written is found before the
    // job is encoded.
    std::unique_ptr<OutputFile> output;
    if (!submitting || !outputPath.empty()) {
        std::initializer_list<std::string> const inputs = {invocation.subject, documentPath};
        output = std::make_unique<OutputFile>(outputPath.empty() ? std::string("-") : outputPath,
                                              inputs);
    }
    Subject subject = readSubject(invocation.subject, invocation.maxInputBytes, "the ticket");
    std::unique_ptr<pkg::Source> document = openDocument(documentPath);
    EncodeOptions options = invocation.encode;
    options.jobId = invocation.subject;
    std::string jdf = encodeTicketText(ticketOf(std::move(subject)), options);

    pkg::PackageOptions packaging;
    packaging.encoding = base64_ ? pkg::TransferEncoding::Base64 : pkg::TransferEncoding::Binary;
    packaging.submitMessage = jmf_ || submitting;
    packaging.senderId = senderId_;
    // A package that cannot be made fails on the tool's side.
    pkg::Package package(std::move(jdf), *document, packaging);
    if (!package.problem().empty()) throw ToolError(kExitFailed, package.problem());
    if (submitting) {
        bool const verbose = verbose_ != nullptr && verbose_->count() != 0;
        return submit(package, submitUrl_, timeoutSeconds_, maxTimeSeconds_, output.get(),
                      verbose);
    }
    OutputSink sink(*output);
    if (!package.writeTo(sink)) throw ToolError(kExitFailed, package.problem());
    output->commit();
    return kExitOk;
}

}  // namespace tools
}  // namespace vyr

// The factory's name must equal the string that loadCommand looks up. A mismatch still builds and
// shows only when the module is loaded.
JDFENCODE_MODULE_COMMAND(makePackageCommand, vyr::tools::PackageCommand)
