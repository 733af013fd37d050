#include "PackageCommand.h"

#include "jdf/Text.h"

#include <cctype>
#include <iostream>
#include <memory>
#include <optional>

namespace vyr {
namespace tools {

namespace {

namespace pkg = ctlrsvc::jdfpackage;
using pkg::SubmitOutcome;

// The exit status of each outcome of --submit (0, 1 and 2 keep the meanings of every mode).
struct SubmitStatus {
    SubmitOutcome outcome;
    int status;
    char const* meaning;
};
constexpr SubmitStatus kSubmitStatuses[] = {
    {SubmitOutcome::Accepted, kExitOk, "the device accepted the job (JMF ReturnCode 0)"},
    {SubmitOutcome::Refused, 3, "the device refused the job (another ReturnCode)"},
    {SubmitOutcome::HttpError, 4, "the device answered with an HTTP error status"},
    {SubmitOutcome::NotJmf, 5, "the device's answer is not a JMF Response to the command"},
    {SubmitOutcome::TimedOut, 6, "no connection or no progress within --timeout seconds"},
    {SubmitOutcome::ConnectionFailed, 7,
     "cannot reach the device (connection refused, unknown host, TLS certificate not "
     "trusted, connection lost)"},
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

std::string submitStatusHelp()
{
    std::string help = "Exit status of --submit:\n";
    for (SubmitStatus const& row : kSubmitStatuses) {
        help += "  " + std::to_string(row.status) + "  " + row.meaning + "\n";
    }
    return help + "  1, 2 as above (the package cannot be made or read, usage errors).";
}

bool isHttpUrl(std::string const& url)
{
    auto startsWith = [&](char const* scheme) {
        std::string const s = scheme;
        if (url.size() <= s.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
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
        std::cout << "QueueEntryID: " << JDF::neutralised(result.queueEntryId) << "\n";
    }
    for (pkg::Notification const& n : result.notifications) {
        std::cout << "Notification: " << JDF::neutralised(n.notificationClass)
                  << (n.text.empty() ? "" : ": " + JDF::neutralised(n.text)) << "\n";
    }
}

int submit(pkg::Package& package, PackageCommand const& command, OutputFile* copy)
{
    std::optional<OutputSink> copySink;
    if (copy != nullptr) copySink.emplace(*copy);
    pkg::SubmitOptions options;
    options.url = command.submitUrl;
    options.timeoutSeconds = command.timeoutSeconds;
    options.copy = copySink ? &*copySink : nullptr;
    pkg::SubmitResult const result = pkg::submitPackage(package, options);
    // The copy is kept once the whole package has been sent, whatever the device answers.
    if (copy != nullptr && package.complete()) copy->commit();
    bool const answered =
        result.outcome == SubmitOutcome::Accepted || result.outcome == SubmitOutcome::Refused;
    if (answered) printAnswer(result);
    if (result.outcome != SubmitOutcome::Accepted) {
        std::string line = result.message;
        if (!result.notifications.empty() && !result.notifications.front().text.empty()) {
            line += ": " + JDF::neutralised(result.notifications.front().text);
        }
        std::cerr << "jdfencode: " << line << "\n";
    }
    return exitStatus(result.outcome);
}

}  // namespace

void addPackageOptions(CLI::App& app, PackageCommand& command)
{
    command.package =
        app.add_option("--package", command.documentPath,
                       "write a MIME package (multipart/related) of the ticket and DOCUMENT, the "
                       "print file that the ticket names by its cid: URL (for a hot folder: .mjd)")
            ->type_name("DOCUMENT");
    for (char const* excluded : {"--list-settings", "--print-schema"}) {
        if (CLI::Option* other = app.get_option_no_throw(excluded)) {
            command.package->excludes(other);
        }
    }
    CLI::Option* jmf = app.add_flag(
        "--jmf", command.jmf,
        "put a JMF SubmitQueueEntry command in front of the ticket as the package's root (for a "
        "JMF endpoint: .mjm)");
    jmf->needs(command.package);
    app.add_flag("--base64", command.base64,
                 "encode every part in base64 (for channels that carry 7 bits only); without it "
                 "parts are binary")
        ->needs(command.package);
    app.add_option("--sender-id", command.senderId,
                   "the JMF's SenderID (default " + command.senderId + ")")
        ->type_name("ID")
        ->needs(command.package)
        ->check([](std::string const& value) {
            return value.empty() || value.size() > kMaxSenderIdLength
                       ? "ID must have 1 to " + std::to_string(kMaxSenderIdLength) + " characters"
                       : std::string();
        });
    CLI::Option* submitOption =
        app.add_option("--submit", command.submitUrl,
                       "post the JMF package to a device's JMF endpoint (http:// or https://) "
                       "and print its answer (ReturnCode, QueueEntryID, Notifications); with -o "
                       "the package sent is also kept in FILE once it has been sent whole")
            ->type_name("URL")
            ->needs(command.package)
            ->check([](std::string const& value) {
                return isHttpUrl(value) ? std::string() : "URL must be an http:// or https:// URL";
            });
    app.add_option("--timeout", command.timeoutSeconds,
                   "seconds that --submit waits for a connection and for any progress, the "
                   "device's answer included (default " + std::to_string(command.timeoutSeconds) +
                       ")")
        ->type_name("S")
        ->needs(submitOption)
        ->check(CLI::Range(1L, kMaxTimeoutSeconds));
    app.footer(app.get_footer() + (app.get_footer().empty() ? "" : "\n") + submitStatusHelp());
}

int runPackageCommand(PackageCommand const& command, std::string const& ticketPath,
                      std::string const& outputPath, std::size_t maxInputBytes,
                      EncodeOptions const& encode)
{
    warnAboutSourceDateEpoch();
    bool const submitting = !command.submitUrl.empty();
    if (submitting && outputPath == "-") {
        throw ToolError(kExitUsage,
                        "--submit prints the device's answer: its copy (-o) must be a file");
    }
    // The output is opened first, so that a path that cannot be written is found before the
    // job is encoded.
    std::unique_ptr<OutputFile> output;
    if (!submitting || !outputPath.empty()) {
        output = std::make_unique<OutputFile>(outputPath.empty() ? std::string("-") : outputPath);
    }
    std::string text = readInput(ticketPath, maxInputBytes, "the ticket");
    std::unique_ptr<pkg::FileSource> document;
    try {
        document = std::make_unique<pkg::FileSource>(command.documentPath);
    } catch (pkg::PackageError const& e) {
        throw ToolError(kExitUsage, e.what());
    }
    EncodeOptions options = encode;
    options.jobId = ticketPath;
    std::string jdf = encodeTicketText(std::move(text), options);

    pkg::PackageOptions packaging;
    packaging.encoding =
        command.base64 ? pkg::TransferEncoding::Base64 : pkg::TransferEncoding::Binary;
    packaging.submitMessage = command.jmf || submitting;
    packaging.senderId = command.senderId;
    try {
        pkg::Package package(std::move(jdf), *document, packaging);
        if (submitting) return submit(package, command, output.get());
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
