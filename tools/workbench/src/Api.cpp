#include "workbench/Api.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "jdfencoder/IJDFEncoder.h"
#include "jdfin/TicketReader.h"
#include "jdfpackage/Device.h"
#include "jdfpackage/Follow.h"
#include "jdfpackage/Package.h"
#include "jdfpackage/Submit.h"
#include "jdfpreview/Preview.h"
#include "ticketjson/TicketJson.h"
#include "ticketjson/TicketSchema.h"

namespace vyr {
namespace tools {
namespace workbench {

namespace check = ctlrsvc::jdfcheck;
namespace package = ctlrsvc::jdfpackage;
namespace preview = ctlrsvc::jdfpreview;
namespace jdfin = ctlrsvc::jdfin;
using Json = nlohmann::json;
using iface::ticketsettingsi::TicketSettings;

namespace {

// A request thread waits on a device this long at most: for connecting and each stretch
// without progress, and for the whole exchange.
constexpr long kDeviceTimeoutSeconds = 10;
constexpr long kDeviceMaxTimeSeconds = 30;
// The page lists this many findings; the counts cover them all.
constexpr std::size_t kMaxShownFindings = 500;

constexpr struct {
    char const* name;
    package::JmfMessage message;
} kCommands[] = {
    {"hold", package::JmfMessage::HoldQueueEntry},
    {"resume", package::JmfMessage::ResumeQueueEntry},
    {"abort", package::JmfMessage::AbortQueueEntry},
    {"remove", package::JmfMessage::RemoveQueueEntry},
};

constexpr struct {
    package::DeviceOutcome outcome;
    char const* name;
    int status;  // of the workbench's answer
} kOutcomes[] = {
    {package::DeviceOutcome::Accepted, "accepted", 200},
    {package::DeviceOutcome::Refused, "refused", 200},
    {package::DeviceOutcome::HttpError, "http-error", 502},
    {package::DeviceOutcome::NotJmf, "not-jmf", 502},
    {package::DeviceOutcome::TimedOut, "timed-out", 504},
    {package::DeviceOutcome::ConnectionFailed, "connection-failed", 502},
    {package::DeviceOutcome::BadUrl, "bad-url", 400},
    {package::DeviceOutcome::Stopped, "stopped", 503},
    {package::DeviceOutcome::Failed, "failed", 500},
};

// The page's following: one poll a second, and an answer at least every ten seconds.
constexpr double kFollowPollSeconds = 1;
constexpr long kFollowSeconds = 10;

Reply jsonReply(int status, Json const& body)
{
    return {status, "application/json", body.dump(-1, ' ', false, Json::error_handler_t::replace), ""};
}

// A problem with a request, at a path of the ticket (kWholeTicket for the whole request).
Reply problemReply(int status, std::string const& path, std::string const& message)
{
    return jsonReply(status, {{"error", {{"path", path}, {"message", message}}}});
}

// The ticket, or the reader's message at its path.
std::optional<TicketSettings> readTicket(std::string const& text, Reply& failure)
{
    try {
        return readTicketJson(text);
    } catch (TicketJsonError const& e) {
        std::string message = e.what();
        std::string const prefix = e.path() + ": ";
        if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
        failure = problemReply(422, e.path(), message);
        return std::nullopt;
    }
}

std::optional<std::string> encode(TicketSettings const& ticket, Reply& failure)
{
    std::string document;
    if (ctlrsvc::jdfencoder::IJDFEncoder::Create()->encode("workbench", ticket, document)) {
        return document;
    }
    failure = problemReply(500, kWholeTicket, "the encoder could not build the document");
    return std::nullopt;
}

// The document of a ticket text, or why there is none.
std::optional<std::string> documentOf(std::string const& ticketJson, Reply& failure)
{
    std::optional<TicketSettings> const ticket = readTicket(ticketJson, failure);
    if (!ticket) return std::nullopt;
    return encode(*ticket, failure);
}

Json findingsJson(check::Report const& report)
{
    Json findings = Json::array();
    std::size_t const shown = std::min(report.findings.size(), kMaxShownFindings);
    for (std::size_t i = 0; i < shown; ++i) {
        check::Finding const& f = report.findings[i];
        findings.push_back({{"severity", check::severityName(f.severity)},
                            {"rule", check::ruleName(f.rule)},
                            {"line", f.line},
                            {"column", f.column},
                            {"path", f.path},
                            {"attribute", f.attribute},
                            {"message", f.message},
                            {"reason", f.reason}});
    }
    return {{"errors", report.errors},
            {"warnings", report.warnings},
            {"expected", report.expected},
            {"unlisted", report.unlisted + (report.findings.size() - shown)},
            {"schema", report.schemaChecked ? "JDF " + report.schemaVersion
                                            : "skipped: " + report.schemaSkipped},
            {"findings", std::move(findings)}};
}

// The preview's SVG, or null with its problem.
void addPreview(std::string const& document, Json& out)
{
    try {
        out["svg"] = preview::paintPreview(preview::readPreviewModel(document),
                                           preview::PreviewFormat::Svg);
    } catch (std::exception const& e) {
        out["svg"] = nullptr;
        out["previewProblem"] = e.what();
    }
}

// A device URL that the package library's client does not talk to is refused before anything is
// asked, with the library's reason.
bool refusedUrl(std::string const& url, Reply& failure)
{
    std::string const problem = package::deviceUrlProblem(url);
    if (problem.empty()) return false;
    failure = problemReply(400, "device", "the device's URL: " + problem);
    return true;
}

package::DeviceOptions deviceOptions(DeviceRequest const& device)
{
    package::DeviceOptions options;
    options.url = device.url;
    options.timeoutSeconds = kDeviceTimeoutSeconds;
    options.maxTimeSeconds = kDeviceMaxTimeSeconds;
    return options;
}

// What the device answered: its outcome, the message, and its texts made safe to show.
Json answerJson(package::DeviceAnswer const& answer, int& status)
{
    Json out = {{"message", answer.message},
                {"returnCode", answer.returnCode},
                {"queueEntryId", package::displayText(answer.queueEntryId)}};
    for (auto const& row : kOutcomes) {
        if (row.outcome == answer.outcome) {
            out["outcome"] = row.name;
            status = row.status;
        }
    }
    Json notifications = Json::array();
    for (package::Notification const& n : answer.notifications) {
        notifications.push_back({{"class", package::displayText(n.notificationClass)},
                                 {"text", package::displayText(n.text)}});
    }
    out["notifications"] = std::move(notifications);
    return out;
}

Reply deviceReply(package::DeviceAnswer const& answer)
{
    int status = 502;
    Json const out = answerJson(answer, status);
    return jsonReply(status, out);
}

// How far an entry is, in per cent, from the job phases that name it.
// How far the entry's job phase is, in percent, when the phases say it.
std::optional<double> progressOf(std::vector<package::JobPhase> const& phases, std::string const& entry)
{
    for (package::JobPhase const& phase : phases) {
        if (phase.queueEntryId != entry) continue;
        if (phase.percentCompleted) return *phase.percentCompleted;
        std::optional<double> const planned = phase.phaseAmount ? phase.phaseAmount : phase.totalAmount;
        if (phase.amount && planned && *planned > 0) return 100 * *phase.amount / *planned;
    }
    return std::nullopt;
}

std::optional<double> progressOf(package::DeviceAnswer const& status, std::string const& entry)
{
    for (package::DeviceInfo const& device : status.devices) {
        if (std::optional<double> const p = progressOf(device.jobPhases, entry)) return p;
    }
    return std::nullopt;
}

Json entryJson(package::QueueEntry const& e, std::optional<double> progress)
{
    Json out = {{"id", package::displayText(e.queueEntryId)},
                {"status", package::displayText(e.status)},
                {"name", package::displayText(e.descriptiveName)},
                {"jobId", package::displayText(e.jobId)},
                {"submissionTime", package::displayText(e.submissionTime)},
                {"startTime", package::displayText(e.startTime)},
                {"endTime", package::displayText(e.endTime)},
                {"ended", package::finalOutcome(e.status).has_value()}};
    out["priority"] = e.priority ? Json(*e.priority) : Json(nullptr);
    out["progress"] = progress ? Json(*progress) : Json(nullptr);
    return out;
}

}  // namespace

Api::Api(std::string const& schemaDirectory) : checker_(schemaDirectory) {}

Reply Api::schema() const
{
    return {200, "application/schema+json", ticketJsonSchema(), ""};
}

Reply Api::settings() const
{
    Json out = Json::object();
    for (SettingDescription const& s : describeSettings()) {
        out[s.record][s.key] = {
            {"type", s.type}, {"accepted", s.accepted}, {"unit", s.unit}, {"default", s.defaultValue}};
    }
    return jsonReply(200, out);
}

Reply Api::render(std::string const& ticketJson) const
{
    Reply failure;
    std::optional<std::string> const document = documentOf(ticketJson, failure);
    if (!document) return failure;
    Json out = {{"jdf", *document}};
    addPreview(*document, out);
    out["check"] = findingsJson(checker_.check(*document));
    return jsonReply(200, out);
}

Reply Api::document(std::string const& ticketJson) const
{
    Reply failure;
    std::optional<std::string> document = documentOf(ticketJson, failure);
    if (!document) return failure;
    return {200, package::kJdfMediaType, std::move(*document), "job.jdf"};
}

Reply Api::toTicket(std::string const& document) const
{
    jdfin::TicketReading const reading = jdfin::readTicket(document);
    if (reading.status != jdfin::ReadStatus::Read) {
        return problemReply(422, kWholeTicket, "no ticket read: " + reading.problem);
    }
    Json notes = Json::array();
    for (jdfin::Note const& n : reading.notes) {
        notes.push_back({{"kind", jdfin::noteKindName(n.kind)},
                         {"path", n.path},
                         {"line", n.line},
                         {"what", n.what}});
    }
    return jsonReply(200, {{"ticket", writeTicketJson(reading.ticket)}, {"notes", std::move(notes)}});
}

Reply Api::package(std::string const& ticketJson, std::string printFile) const
{
    Reply failure;
    std::optional<std::string> document = documentOf(ticketJson, failure);
    if (!document) return failure;
    package::TextSource source(std::move(printFile));
    package::Package made(std::move(*document), source, package::PackageOptions{});
    package::TextSink sink;
    if (!made.writeTo(sink)) return problemReply(422, kWholeTicket, made.problem());
    return {200, made.contentType(), std::move(sink.text), "job.mjd"};
}

Reply Api::submit(std::string const& ticketJson, std::string printFile,
                  DeviceRequest const& device) const
{
    Reply failure;
    if (refusedUrl(device.url, failure)) return failure;
    std::optional<std::string> document = documentOf(ticketJson, failure);
    if (!document) return failure;
    package::TextSource source(std::move(printFile));
    package::PackageOptions options;
    options.submitMessage = true;
    package::Package made(std::move(*document), source, options);
    if (!made.problem().empty()) return problemReply(422, kWholeTicket, made.problem());
    package::SubmitOptions submit;
    submit.url = device.url;
    submit.timeoutSeconds = kDeviceTimeoutSeconds;
    submit.maxTimeSeconds = kDeviceMaxTimeSeconds;
    return deviceReply(package::submitPackage(made, submit));
}

Reply Api::queue(DeviceRequest const& device) const
{
    if (Reply failure; refusedUrl(device.url, failure)) return failure;
    package::DeviceOptions const options = deviceOptions(device);
    package::DeviceAnswer const answer = package::askDevice(options, package::JmfMessage::QueueStatus);
    if (answer.outcome != package::DeviceOutcome::Accepted) return deviceReply(answer);
    package::DeviceAnswer const phases = package::askDevice(options, package::JmfMessage::Status);
    int status = 200;
    Json out = answerJson(answer, status);
    out["queueStatus"] = package::displayText(answer.queueStatus);
    Json entries = Json::array();
    for (package::QueueEntry const& e : answer.queue) {
        entries.push_back(entryJson(e, progressOf(phases, e.queueEntryId)));
    }
    out["entries"] = std::move(entries);
    return jsonReply(status, out);
}

Reply Api::command(DeviceRequest const& device) const
{
    if (Reply failure; refusedUrl(device.url, failure)) return failure;
    for (auto const& row : kCommands) {
        if (device.command == row.name) {
            return deviceReply(package::askDevice(deviceOptions(device), row.message, device.entry));
        }
    }
    return problemReply(400, "command", "unknown command \"" + device.command +
                                            "\" (expected hold, resume, abort or remove)");
}

// The page's following of a submitted job, through the package library's follow loop: it
// returns as soon as the entry's state differs from the one the page shows (device.seen), when
// the entry ends, or after kFollowSeconds with the state unchanged; the page then asks again.
Reply Api::follow(DeviceRequest const& device) const
{
    if (Reply failure; refusedUrl(device.url, failure)) return failure;
    std::optional<package::FollowProgress> last;
    package::FollowOptions options;
    options.pollSeconds = kFollowPollSeconds;
    options.boundSeconds = kFollowSeconds;
    options.named = true;  // the page follows an entry that the device named when it took the job
    options.progress = [&](package::FollowProgress const& p) { last = p; };
    options.stopRequested = [&] { return last && last->entry.status != device.seen; };
    package::FollowResult const result = package::followEntry(deviceOptions(device), device.entry, options);
    switch (result.outcome) {
    case package::FollowOutcome::DeviceFailed:
        return deviceReply(result.failure);
    case package::FollowOutcome::Stopped:
    case package::FollowOutcome::TimedOut:
        if (!last) break;
        return jsonReply(200, {{"entry", entryJson(last->entry, progressOf(last->phases, device.entry))},
                               {"ended", false}});
    default:
        break;
    }
    Json entry = nullptr;
    if (!result.status.empty() && package::finalOutcome(result.status)) {
        entry = {{"id", package::displayText(device.entry)},
                 {"status", package::displayText(result.status)},
                 {"ended", true}};
    }
    return jsonReply(200, {{"entry", std::move(entry)}, {"ended", true}, {"message", result.message}});
}

}  // namespace workbench
}  // namespace tools
}  // namespace vyr
