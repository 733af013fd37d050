#include "PackageCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "Subject.h"

namespace vyr {
namespace tools {

namespace {

namespace pkg = ctlrsvc::jdfpackage;
using pkg::SubmitOutcome;

// The exit status of each outcome of --submit.
struct SubmitStatus {
    SubmitOutcome outcome;
    int status;
};
constexpr SubmitStatus kSubmitStatuses[] = {
    {SubmitOutcome::Accepted, kExitOk},           {SubmitOutcome::Refused, kExitRefused},
    {SubmitOutcome::HttpError, kExitHttpError},   {SubmitOutcome::NotJmf, kExitNotJmf},
    {SubmitOutcome::TimedOut, kExitTimedOut},     {SubmitOutcome::ConnectionFailed, kExitUnreachable},
};

constexpr long kMaxTimeoutSeconds = 86400;
constexpr std::size_t kMaxSenderIdLength = 63;  // a JDF shortString

int exitStatus(SubmitOutcome outcome)
{
    for (SubmitStatus const& row : kSubmitStatuses) {
        if (row.outcome == outcome) return row.status;
    }
    return kExitFailed;
}

// A device's text on one line of plain text: control characters become blanks.
std::string printable(std::string text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return text;
}

// Standard input as a print file, read block by block as a file is; a regular file redirected
// to it has a size.
class StandardInputSource final : public pkg::Source {
public:
    StandardInputSource()
    {
        struct stat info {};
        if (::fstat(STDIN_FILENO, &info) != 0) {
            throw ToolError(kExitUsage, "cannot read standard input: " + std::string(std::strerror(errno)));
        }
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
            if (n < 0) throw pkg::PackageError("cannot read standard input: " + std::string(std::strerror(errno)));
            consumed_ += static_cast<std::uint64_t>(n);
            if (size_ && (consumed_ > *size_ || (n == 0 && consumed_ != *size_))) {
                throw pkg::PackageError("standard input changed its size while it was read");
            }
            return static_cast<std::size_t>(n);
        }
    }
    std::optional<std::uint64_t> size() const override { return size_; }

private:
    std::optional<std::uint64_t> size_;
    std::uint64_t consumed_ = 0;
};

std::unique_ptr<pkg::Source> openDocument(std::string const& path)
{
    if (path == "-") return std::make_unique<StandardInputSource>();
    try {
        return std::make_unique<pkg::FileSource>(path);
    } catch (pkg::PackageError const& e) {
        throw ToolError(kExitUsage, e.what());
    }
}

class OutputSink final : public pkg::Sink {
public:
    explicit OutputSink(OutputFile& output) : output_(output) {}
    void write(char const* data, std::size_t size) override { output_.write(data, size); }

private:
    OutputFile& output_;
};

void printAnswer(pkg::SubmitResult const& result)
{
    std::cout << "ReturnCode: " << result.returnCode << "\n";
    if (!result.queueEntryId.empty()) {
        std::cout << "QueueEntryID: " << printable(result.queueEntryId) << "\n";
    }
    for (pkg::Notification const& n : result.notifications) {
        std::cout << "Notification: " << printable(n.notificationClass)
                  << (n.text.empty() ? "" : ": " + printable(n.text)) << "\n";
    }
}

int submit(pkg::Package& package, std::string const& url, long timeoutSeconds, OutputFile* copy)
{
    std::optional<OutputSink> copySink;
    if (copy != nullptr) copySink.emplace(*copy);
    pkg::SubmitOptions options;
    options.url = url;
    options.timeoutSeconds = timeoutSeconds;
    options.copy = copySink ? &*copySink : nullptr;
    pkg::SubmitResult const result = pkg::submitPackage(package, options);
    // The copy is kept once the whole package has been sent, whatever the device answers.
    if (copy != nullptr && package.complete()) copy->commit();
    bool const answered =
        result.outcome == SubmitOutcome::Accepted || result.outcome == SubmitOutcome::Refused;
    if (answered) printAnswer(result);
    if (result.outcome == SubmitOutcome::Accepted) return kExitOk;
    std::string line = result.message;
    if (!result.notifications.empty() && !result.notifications.front().text.empty()) {
        line += ": " + printable(result.notifications.front().text);
    }
    throw ToolError(exitStatus(result.outcome), line);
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
    app.add_option("--sender-id", senderId_, "the JMF's SenderID (default " + senderId_ + ")")
        ->type_name("ID")
        ->check([](std::string const& value) {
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
    app.add_option("--timeout", timeoutSeconds_,
                   "seconds (1 to " + std::to_string(kMaxTimeoutSeconds) +
                       ") that --submit waits for a connection and for any progress, the "
                       "device's answer included (default " +
                       std::to_string(timeoutSeconds_) + ")")
        ->type_name("S")
        ->needs(submitOption)
        ->check(wholeNumber(1, kMaxTimeoutSeconds));
}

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
        output = std::make_unique<OutputFile>(outputPath.empty() ? std::string("-") : outputPath,
                                              std::initializer_list<std::string>{invocation.subject, documentPath});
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
    try {
        pkg::Package package(std::move(jdf), *document, packaging);
        if (submitting) return submit(package, submitUrl_, timeoutSeconds_, output.get());
        OutputSink sink(*output);
        package.writeTo(sink);
        output->commit();
        return kExitOk;
    } catch (pkg::PackageError const& e) {
        throw ToolError(kExitFailed, e.what());
    }
}

}  // namespace tools
}  // namespace vyr
