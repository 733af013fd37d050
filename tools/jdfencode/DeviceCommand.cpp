#include "DeviceCommand.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>
#include <curl/curl.h>

#include "DeviceDisplay.h"
#include "ExitStatus.h"
#include "Modules.h"
#include "Utf8Text.h"
#include "jdf/Lookup.h"
#include "jdfpackage/Follow.h"

namespace vyr {
namespace tools {

namespace {

namespace pkg = ctlrsvc::jdfpackage;
using pkg::DeviceOutcome;
using pkg::JmfMessage;
using Clock = std::chrono::steady_clock;

struct OutcomeStatus {
    DeviceOutcome key;
    int status;
};
constexpr OutcomeStatus kOutcomeStatuses[] = {
    {DeviceOutcome::Accepted, kExitOk},
    {DeviceOutcome::Refused, kExitRefused},
    {DeviceOutcome::HttpError, kExitHttpError},
    {DeviceOutcome::NotJmf, kExitNotJmf},
    {DeviceOutcome::TimedOut, kExitTimedOut},
    {DeviceOutcome::ConnectionFailed, kExitUnreachable},
    {DeviceOutcome::BadUrl, kExitUsage},
    {DeviceOutcome::Stopped, kExitInterrupted},
    {DeviceOutcome::Failed, kExitFailed},
};

// How a wait ends: its exit status, and whether the follow's message goes to standard output
// (the entry's final state) or is the failure's line, with its prefix.
struct FollowStatus {
    pkg::FollowOutcome key;
    int status;
    bool onOutput;
    char const* prefix = "";
};
constexpr FollowStatus kFollowStatuses[] = {
    {pkg::FollowOutcome::Completed, kExitOk, true},
    {pkg::FollowOutcome::Aborted, kExitJobAborted, true},
    {pkg::FollowOutcome::Removed, kExitJobRemoved, true},
    {pkg::FollowOutcome::LeftQueue, kExitJobRemoved, true},
    {pkg::FollowOutcome::NoSuchEntry, kExitNoEntry, false},
    {pkg::FollowOutcome::TimedOut, kExitTimedOut, false},
    {pkg::FollowOutcome::Stopped, kExitInterrupted, false, "interrupted: "},
};

// Picks the branch in run. The modes that merely send a message about an entry and print the
// answer share Command.
enum class Kind { Queue, Status, Wait, Command, KnownMessages };

// The device modes: the option, its value ("" for none; optional for --status and --wait), the
// message it sends, what it prints, and for a command what the entry is once it is done.
struct DeviceMode {
    char const* name;
    char const* value;
    Kind kind;
    JmfMessage message;
    char const* help;
    char const* done = nullptr;
};
constexpr DeviceMode kDeviceModes[] = {
    {"--queue", "", Kind::Queue, JmfMessage::QueueStatus,
     "print the device's queue as lpq does: the device's state and its number of entries, a "
     "header line, then one line per entry (rank, ID, status, submission, start and end times "
     "in local time, job name), the entries that have ended left out unless --all; with "
     "--format json one JSON object per entry, every entry"},
    {"--status", "[QUEUEENTRYID]", Kind::Status, JmfMessage::Status,
     "print the device's status and its job phases (of that entry, or all): status, amount "
     "produced of amount planned, percent completed, details, start; an entry that the device "
     "does not have fails"},
    {"--wait", "[QUEUEENTRYID]", Kind::Wait, JmfMessage::QueueStatus,
     "wait until the entry ends (Completed, Aborted, Removed, or no longer in the queue), "
     "polling every --poll seconds; an entry that is not in the queue at the first poll fails; "
     "progress on standard error (state, place among the waiting entries; redrawn in place "
     "within its width on a terminal, else one line per change), the final state on standard "
     "output; --timeout bounds the whole wait; after --submit it takes no QUEUEENTRYID and "
     "waits for the job submitted"},
    {"--hold", "QUEUEENTRYID", Kind::Command, JmfMessage::HoldQueueEntry,
     "hold the entry (HoldQueueEntry) and say so (\"qe-2: held\")", "held"},
    {"--resume", "QUEUEENTRYID", Kind::Command, JmfMessage::ResumeQueueEntry,
     "resume the held entry (ResumeQueueEntry) and say so", "resumed"},
    {"--abort", "QUEUEENTRYID", Kind::Command, JmfMessage::AbortQueueEntry,
     "abort the entry (AbortQueueEntry) and say so", "aborted"},
    {"--remove", "QUEUEENTRYID", Kind::Command, JmfMessage::RemoveQueueEntry,
     "remove the entry from the queue (RemoveQueueEntry) and say so", "removed"},
    {"--known-messages", "", Kind::KnownMessages, JmfMessage::KnownMessages,
     "print the messages that the device supports, one per line (Type, query or command)"},
};
constexpr std::size_t kModeCount = std::size(kDeviceModes);

constexpr double kMinPollSeconds = 0.01;
constexpr double kMaxPollSeconds = 3600;
constexpr char kJson[] = "json";

// Set by addOptions and not owned. The command has to outlive a later followSubmission, which
// reads the parsed options through this pointer.
DeviceCommand* theDeviceCommand = nullptr;  // for --submit --wait
// A signal handler may write an object of this type; the loops that poll it do the rest of the
// work.
volatile sig_atomic_t interrupted = 0;

extern "C" void noteInterrupt(int) { interrupted = 1; }

// SIGINT sets the flag while it lives, without ending the process, so that the wait can say
// what it leaves behind; an ignored SIGINT stays ignored.
class InterruptCatcher {
public:
    InterruptCatcher()
    {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = noteInterrupt;
        sigemptyset(&action.sa_mask);
        caught_ = catchSignal(SIGINT, action, previous_);
    }
    ~InterruptCatcher()
    {
        if (caught_) ::sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptCatcher(InterruptCatcher const&) = delete;
    InterruptCatcher& operator=(InterruptCatcher const&) = delete;

private:
    struct sigaction previous_ {};
    bool caught_ = false;
};

// %g gives up to six significant digits and drops trailing zeros: 25.0 becomes "25" and 0.01 stays
// "0.01".
std::string number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// "25 of 100 (25%)", "25", "25%" or "" from what the phase gives.
std::string progress(pkg::JobPhase const& phase)
{
    std::string text;
    if (phase.amount) {
        text = number(*phase.amount);
        // A total is shown just as the second half of "of", so a phase that gives a total without
        // an amount contributes neither.
        if (phase.totalAmount) text += " of " + number(*phase.totalAmount);
    }
    if (phase.percentCompleted) {
        std::string const percent = number(*phase.percentCompleted) + "%";
        text = text.empty() ? percent : text + " (" + percent + ")";
    }
    return text;
}

// Pieces joined by ", ", leaving out empty ones.
std::string joined(std::vector<std::string> const& pieces)
{
    std::string text;
    for (std::string const& piece : pieces) {
        if (piece.empty()) continue;
        if (!text.empty()) text += ", ";
        text += piece;
    }
    return text;
}

std::string phaseLine(pkg::JobPhase const& phase)
{
    // For entry Q1 this gives a line such as "Q1: Running, 25 of 100 (25%), since ...". Parts that
    // the device left out vanish together with their commas.
    return shown(phase.queueEntryId) + ": " +
           joined({shown(phase.status), progress(phase), shown(phase.statusDetails),
                   phase.phaseStartTime.empty() ? "" : "since " + shown(phase.phaseStartTime)});
}

std::string elapsedText(Clock::duration elapsed)
{
    // The fraction of a second is cut off. 65 seconds give "1:05"; 3725 seconds give "1:02:05",
    // where 3725 / 60 % 60 = 2 is the minutes and 3725 % 60 = 5 the seconds.
    long const seconds =
        static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    char buffer[32];
    if (seconds >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    return buffer;
}

// Refuses (a usage error) a QUEUEENTRYID that a message cannot carry as it is, since the
// document layer would send another ID in its place: text that is not UTF-8, or a character
// that XML cannot carry (a C0 control but tab, line feed and carriage return; U+FFFE, U+FFFF).
void requireSendable(char const* option, std::string const& queueEntryId)
{
    std::string const given =
        std::string(option) + ": the QUEUEENTRYID \"" + shown(queueEntryId) + "\" ";
    std::optional<std::u32string> const points = codePoints(queueEntryId);
    if (!points) throw ToolError(kExitUsage, given + "is not UTF-8 text");
    auto const unsendable = std::find_if(points->begin(), points->end(), [](char32_t c) {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
    });
    if (unsendable == points->end()) return;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*unsendable));
    throw ToolError(kExitUsage, given + "holds " + code + ", a character that XML cannot carry");
}

// verbose: every line of the device's texts (deviceText).
[[noreturn]] void failWith(pkg::DeviceAnswer const& answer, bool verbose)
{
    throw ToolError(deviceExitStatus(answer.outcome), deviceProblem(answer, verbose));
}

[[noreturn]] void noSuchEntry(std::string const& queueEntryId)
{
    throw ToolError(kExitNoEntry, "no queue entry " + shown(queueEntryId) + " on the device");
}

pkg::DeviceAnswer accepted(pkg::DeviceOptions const& options, bool verbose, JmfMessage message,
                           std::string const& queueEntryId = std::string())
{
    pkg::DeviceAnswer answer = pkg::askDevice(options, message, queueEntryId);
    if (answer.outcome != DeviceOutcome::Accepted) failWith(answer, verbose);
    return answer;
}

// The entry of the queue with that ID; nullptr when there is none.
pkg::QueueEntry const* queueEntry(std::vector<pkg::QueueEntry> const& queue,
                                  std::string const& queueEntryId)
{
    auto const entry = std::find_if(queue.begin(), queue.end(), [&](pkg::QueueEntry const& e) {
        return e.queueEntryId == queueEntryId;
    });
    return entry == queue.end() ? nullptr : &*entry;
}

// The device's status and the job phases of the entry (or of all). An entry that has no job
// phase and is not in the queue that came with the answer is not on the device; without a queue
// in the answer that cannot be told.
void printStatus(pkg::DeviceAnswer const& answer, std::string const& queueEntryId)
{
    auto const ofEntry = [&](pkg::JobPhase const& phase) {
        return queueEntryId.empty() || phase.queueEntryId == queueEntryId;
    };
    bool const anyPhase =
        std::any_of(answer.devices.begin(), answer.devices.end(), [&](pkg::DeviceInfo const& d) {
            return std::any_of(d.jobPhases.begin(), d.jobPhases.end(), ofEntry);
        });
    if (!queueEntryId.empty() && !anyPhase && answer.hasQueue &&
        queueEntry(answer.queue, queueEntryId) == nullptr) {
        noSuchEntry(queueEntryId);
    }
    for (pkg::DeviceInfo const& device : answer.devices) {
        std::string const name = device.deviceId.empty() ? "" : " " + shown(device.deviceId);
        std::cout << "Device" << name << ": " << shownOr(device.deviceStatus, "(no status)")
                  << (device.statusDetails.empty() ? "" : " (" + shown(device.statusDetails) + ")")
                  << '\n';
        for (pkg::JobPhase const& phase : device.jobPhases) {
            if (ofEntry(phase)) std::cout << phaseLine(phase) << '\n';
        }
    }
    if (!queueEntryId.empty() && !anyPhase) {
        std::cout << shown(queueEntryId) << ": no job phase (the entry is not being processed)\n";
    }
}

void printKnownMessages(pkg::DeviceAnswer const& answer)
{
    for (pkg::MessageService const& service : answer.messageServices) {
        std::cout << shown(service.type) << (service.query ? " query" : "")
                  << (service.command ? " command" : "") << '\n';
    }
}

// The columns of the terminal on standard error; 0 when it does not say.
std::size_t terminalColumns()
{
    struct winsize size {};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The progress line within the terminal's width: the state cut (marked by an ellipsis) so that
// it and the elapsed time take less than the width, since a line that fills the last column
// wraps on some terminals and the next redraw would then stand below it.
std::string fittedLine(std::string const& state, std::string const& elapsed, std::size_t width)
{
    constexpr char kEllipsis[] = "\u2026";
    std::string const line = state + elapsed;
    if (width == 0 || displayWidth(line) < width) return line;
    std::size_t const room = width - 1;
    std::size_t const kept = displayWidth(elapsed) + 1;  // the elapsed time and the ellipsis
    if (kept >= room) return std::string(leadingColumns(line, room));
    return std::string(leadingColumns(state, room - kept)) + kEllipsis + elapsed;
}

// The line that shows how far the entry is, on standard error: on a terminal redrawn in place
// within its width and cleared at the end, else written once per change.
class ProgressLine {
public:
    // Asks about standard error, where the line goes. Redirecting standard output alone does not
    // change how progress is drawn.
    ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { finish(); }
    ProgressLine(ProgressLine const&) = delete;
    ProgressLine& operator=(ProgressLine const&) = delete;

    void show(std::string const& state, Clock::duration elapsed)
    {
        std::string const time = " (" + elapsedText(elapsed) + ")";
        if (terminal_) {
            std::cerr << '\r' << fittedLine(state, time, terminalColumns()) << "\x1b[K"
                      << std::flush;
            drawn_ = true;
        } else if (state != last_) {
            std::cerr << state << time << '\n' << std::flush;
        }
        last_ = state;
    }
    // Clears a line drawn in place, so that what follows takes its place.
    void finish()
    {
        if (drawn_) std::cerr << "\r\x1b[K" << std::flush;
        drawn_ = false;
    }

private:
    bool terminal_;
    bool drawn_ = false;
    std::string last_;
};

struct WaitSettings {
    pkg::DeviceOptions device;
    pkg::FollowOptions follow;
    bool verbose = false;  // every line of the device's texts
};

// The progress line's state of an entry that has not ended: its status, its place among the
// waiting entries, and while it runs how far its job phase is.
std::string progressState(pkg::FollowProgress const& poll)
{
    pkg::QueueEntry const& entry = poll.entry;
    std::string const state = shown(entry.queueEntryId) + ": " + shown(entry.status);
    if (std::optional<std::size_t> const rank = waitingRank(poll.queue, entry.queueEntryId)) {
        return state + ", " + ordinal(*rank) + " in line";
    }
    std::vector<std::string> pieces = {state};
    for (pkg::JobPhase const& p : poll.phases) {
        pieces.insert(pieces.end(), {progress(p), shown(p.statusDetails)});
    }
    return joined(pieces);
}

// Follows the entry (the package library's followEntry) with the progress line on standard
// error until it ends, and Ctrl-C as its stop; the final state on standard output.
int waitFor(WaitSettings settings, std::string const& queueEntryId)
{
    InterruptCatcher catcher;
    ProgressLine line;
    settings.follow.progress = [&line](pkg::FollowProgress const& p) {
        line.show(progressState(p), p.elapsed);
    };
    settings.follow.stopRequested = [] { return interrupted != 0; };
    pkg::FollowResult const result =
        pkg::followEntry(settings.device, queueEntryId, settings.follow);
    line.finish();
    FollowStatus const* row = JDF::lookup(kFollowStatuses, result.outcome);
    if (row == nullptr) failWith(result.failure, settings.verbose);
    if (!row->onOutput) throw ToolError(row->status, row->prefix + result.message);
    std::cout << result.message << '\n';
    return row->status;
}

// The row of kDeviceModes of that kind.
std::size_t modeIndex(Kind kind)
{
    for (std::size_t i = 0; i < kModeCount; ++i) {
        if (kDeviceModes[i].kind == kind) return i;
    }
    throw ToolError(kExitFailed, "no such device mode");
}

bool isGiven(CLI::Option const* option) { return option != nullptr && option->count() != 0; }

// An option's value as a number when it was given.
std::optional<long> givenSeconds(CLI::Option* option)
{
    if (!isGiven(option)) return std::nullopt;
    return option->as<long>();
}

// The host that a device's URL names, as the queue's first line names the device.
std::string urlHost(std::string const& text)
{
    std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
    char* host = nullptr;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return text;
    }
    std::string const name = host;
    curl_free(host);
    return name;
}

// A command on an entry: once the device accepts it, "qe-2: held" on standard output and the
// texts of its Notifications, if any, on standard error.
void runCommand(pkg::DeviceOptions const& device, DeviceMode const& mode,
                std::string const& queueEntryId, bool verbose)
{
    pkg::DeviceAnswer const answer = accepted(device, verbose, mode.message, queueEntryId);
    std::cout << shown(queueEntryId) << ": " << mode.done << '\n';
    for (pkg::Notification const& n : answer.notifications) {
        std::string const text = deviceText(n.text, verbose);
        if (text.empty()) continue;
        std::cerr << "jdfencode: " << shown(queueEntryId) << ": " << shown(n.notificationClass)
                  << ": " << text << '\n';
    }
}

}  // namespace

CLI::Validator deviceUrl()
{
    return CLI::Validator([](std::string& text) { return pkg::deviceUrlProblem(text); }, "");
}

std::string trustedCertificates()
{
    for (char const* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        char const* const file = std::getenv(name);
        if (file != nullptr && *file != '\0') return file;
    }
    return {};
}

int deviceExitStatus(DeviceOutcome outcome)
{
    // lookup gives a null pointer when the table has no row for the outcome.
    OutcomeStatus const* row = JDF::lookup(kOutcomeStatuses, outcome);
    return row != nullptr ? row->status : kExitFailed;
}

// Used for refused commands as well as accepted ones, so the return code is printed without
// conditions, while the entry's ID and the notifications depend on the answer.
void printDeviceAnswer(pkg::DeviceAnswer const& answer)
{
    std::cout << "ReturnCode: " << answer.returnCode << "\n";
    if (!answer.queueEntryId.empty()) {
        std::cout << "QueueEntryID: " << shown(answer.queueEntryId) << "\n";
    }
    for (pkg::Notification const& n : answer.notifications) {
        std::cout << "Notification: " << shown(n.notificationClass)
                  << (n.text.empty() ? "" : ": " + shown(n.text)) << "\n";
    }
}

std::string deviceProblem(pkg::DeviceAnswer const& answer, bool verbose)
{
    std::string text;
    for (pkg::Notification const& n : answer.notifications) {
        if (!n.text.empty()) text += (text.empty() ? "" : "\n") + n.text;
    }
    std::string const lines = deviceText(text, verbose);
    return lines.empty() ? answer.message : answer.message + ": " + lines;
}

DeviceCommand::Given const& DeviceCommand::given(int kind) const
{
    return given_[modeIndex(static_cast<Kind>(kind))];
}

void DeviceCommand::addOptions(CLI::App& app, CLI::Option* flag)
{
    theDeviceCommand = this;
    flag_ = flag;
    flag_->check(deviceUrl());
    given_.resize(kModeCount);
    for (std::size_t i = 0; i < kModeCount; ++i) {
        DeviceMode const& mode = kDeviceModes[i];
        CLI::Option* option = nullptr;
        if (*mode.value == '\0') {
            option = app.add_flag(mode.name, mode.help);
        } else {
            option = app.add_option(mode.name, given_[i].value, mode.help)->type_name(mode.value);
            if (mode.value[0] == '[') option->expected(0, 1);
        }
        given_[i].option = option;
    }
    app.add_option("--poll", pollSeconds_,
                   "with --wait: seconds between two questions to the device (" +
                       number(kMinPollSeconds) + " to " + number(kMaxPollSeconds) + ", default " +
                       number(pollSeconds_) + ")")
        ->type_name("S")
        ->check(CLI::Validator(
            [](std::string& text) {
                double value = 0;
                char const* const end = text.data() + text.size();
                auto const [stop, error] = std::from_chars(text.data(), end, value);
                bool const usable = !text.empty() && error == std::errc() && stop == end &&
                                    value >= kMinPollSeconds && value <= kMaxPollSeconds;
                return usable ? std::string()
                              : "expected seconds from " + number(kMinPollSeconds) + " to " +
                                    number(kMaxPollSeconds) + ", got \"" + text + "\"";
            },
            ""));
    all_ = app.add_flag("--all", "with --queue: also the entries that have ended (Completed, "
                                 "Aborted, Removed)");
}

void DeviceCommand::linkOptions(CLI::App& app)
{
    CLI::Option* submit = app.get_option_no_throw("--submit");
    timeout_ = app.get_option_no_throw("--timeout");
    maxTime_ = app.get_option_no_throw("--max-time");
    format_ = app.get_option_no_throw("--format");
    verbose_ = app.get_option_no_throw("--verbose");
    CLI::Option* wait = given(static_cast<int>(Kind::Wait)).option;
    CLI::Option* ticket = app.get_option_no_throw("TICKET");
    std::string* waitValue = &given_[modeIndex(Kind::Wait)].value;
    app.parse_complete_callback([submit, wait, ticket, waitValue] {
        if (submit == nullptr || submit->count() == 0 || wait->count() == 0 || waitValue->empty()) {
            return;
        }
        // After --submit, --wait takes no value: the word that followed it is the TICKET.
        if (ticket == nullptr || ticket->count() != 0) {
            throw CLI::ValidationError("--wait", "after --submit it waits for the job submitted "
                                                 "and takes no QUEUEENTRYID");
        }
        ticket->add_result(*waitValue);
        ticket->run_callback();
        waitValue->clear();
    });
}

int DeviceCommand::run(Invocation const& invocation)
{
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < kModeCount; ++i) {
        if (given_[i].option->count() != 0) chosen.push_back(i);
    }
    if (chosen.size() != 1) {
        std::string names;
        for (DeviceMode const& mode : kDeviceModes) {
            names += std::string(names.empty() ? "" : ", ") + mode.name;
        }
        throw ToolError(kExitUsage, chosen.empty()
                                        ? "--device needs one of " + names
                                        : std::string(kDeviceModes[chosen[0]].name) + " excludes " +
                                              kDeviceModes[chosen[1]].name);
    }
    DeviceMode const& mode = kDeviceModes[chosen[0]];
    std::string const& entry = given_[chosen[0]].value;
    if (mode.kind != Kind::Status && *mode.value != '\0' && entry.empty()) {
        throw ToolError(kExitUsage, std::string(mode.name) + " with --device needs a QUEUEENTRYID");
    }
    if (!entry.empty()) requireSendable(mode.name, entry);
    pkg::DeviceOptions device;
    device.url = invocation.argument;
    device.caFile = trustedCertificates();
    device.timeoutSeconds = givenSeconds(timeout_).value_or(device.timeoutSeconds);
    device.maxTimeSeconds = givenSeconds(maxTime_).value_or(device.maxTimeSeconds);
    bool const verbose = isGiven(verbose_);
    switch (mode.kind) {
        case Kind::Queue: {
            pkg::DeviceAnswer const answer = accepted(device, verbose, mode.message);
            if (isGiven(format_) && format_->as<std::string>() == kJson) {
                printQueueJson(answer.queue);
            } else {
                printQueueText(answer, urlHost(device.url), isGiven(all_));
            }
            return kExitOk;
        }
        case Kind::Status:
            printStatus(accepted(device, verbose, mode.message, entry), entry);
            return kExitOk;
        case Kind::KnownMessages:
            printKnownMessages(accepted(device, verbose, mode.message));
            return kExitOk;
        case Kind::Command:
            runCommand(device, mode, entry, verbose);
            return kExitOk;
        case Kind::Wait:
            break;
    }
    WaitSettings settings;
    settings.device = device;
    settings.follow.pollSeconds = pollSeconds_;
    settings.follow.boundSeconds = givenSeconds(timeout_);
    settings.verbose = verbose;
    return waitFor(settings, entry);
}

int DeviceCommand::followSubmission(std::string const& url, std::string const& queueEntryId)
{
    DeviceCommand const* command = theDeviceCommand;
    if (command == nullptr || command->given(static_cast<int>(Kind::Wait)).option->count() == 0) {
        return kExitOk;
    }
    if (queueEntryId.empty()) {
        throw ToolError(kExitNotJmf,
                        "the device accepted the job but named no QueueEntryID to wait for");
    }
    WaitSettings settings;
    settings.device.url = url;
    settings.device.timeoutSeconds =
        givenSeconds(command->timeout_).value_or(settings.device.timeoutSeconds);
    settings.device.maxTimeSeconds =
        givenSeconds(command->maxTime_).value_or(settings.device.maxTimeSeconds);
    settings.device.caFile = trustedCertificates();
    settings.follow.pollSeconds = command->pollSeconds_;
    settings.follow.boundSeconds = givenSeconds(command->timeout_);
    settings.follow.named = true;
    settings.verbose = isGiven(command->verbose_);
    return waitFor(settings, queueEntryId);
}

}  // namespace tools
}  // namespace vyr

// Names the factory for this command; a ModuleCommand that refers to it has to carry the same name
// as its factory string.
JDFENCODE_MODULE_COMMAND(makeDeviceCommand, vyr::tools::DeviceCommand)
