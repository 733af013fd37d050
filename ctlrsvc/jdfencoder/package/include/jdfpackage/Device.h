// The JMF client: the queries and commands that follow a job on a device (over the same HTTP
// endpoint that takes its submission), and the device's answer (its HTTP status, Content-Type
// and body, as libcurl received them) read into plain values.
//
//   DeviceOptions device;
//   device.url = "http://press.local:8080/jmf";
//   DeviceAnswer answer = askDevice(device, JmfMessage::QueueStatus);
//   if (answer.outcome == DeviceOutcome::Accepted) { for (QueueEntry const& e : answer.queue) ... }
//
// Every function here gives what happened as a value (an outcome and a one-line message) and
// throws nothing but std::bad_alloc. readDeviceAnswer needs no network: the submission and the
// client hand it what they received, and it may be given any bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jdfpackage/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

enum class DeviceOutcome {
    Accepted,          // the device's JMF Response has ReturnCode 0
    Refused,           // a JMF Response with another ReturnCode
    HttpError,         // the device answered with an HTTP status other than 2xx (a redirection
                       // too: none is followed)
    NotJmf,            // the answer is not HTTP, not XML, not JMF, or not a Response to our message
    TimedOut,          // no connection or no progress within the timeout, or the whole exchange
                       // beyond its bound
    ConnectionFailed,  // refused, unknown host, TLS failure (an untrusted certificate), or lost
    BadUrl,            // the URL is malformed (a usage error)
    Stopped,           // the caller's stop request ended the exchange
    Failed,            // on our side: the message cannot be made, libcurl cannot make the
                       // transfer, the package's document cannot be read or its copy written
};

struct Notification {
    std::string notificationClass;  // its Class ("Error", "Information", ...)
    std::string text;               // the texts of its Comments
};

// An entry of the device's Queue.
// The Status of a queue entry that runs (the device reports its job phases).
constexpr char kRunningStatus[] = "Running";

struct QueueEntry {
    std::string queueEntryId;
    std::string status;  // "Waiting", "Running", "Held", "Completed", "Aborted", ...
    std::string descriptiveName;
    std::string jobId;
    std::string jobPartId;
    std::optional<int> priority;
    std::string submissionTime;  // dateTime texts as the device wrote them, "" when absent
    std::string startTime;
    std::string endTime;
};

// A JobPhase of a DeviceInfo: how far one job is.
struct JobPhase {
    std::string queueEntryId;
    std::string jobId;
    std::string jobPartId;
    std::string status;
    std::string statusDetails;
    std::optional<double> amount;       // produced in this phase
    std::optional<double> phaseAmount;  // planned
    std::optional<double> percentCompleted;
    std::optional<double> totalAmount;
    std::string phaseStartTime;
};

struct DeviceInfo {
    std::string deviceId;
    std::string deviceStatus;  // "Idle", "Running", "Down", ...
    std::string statusDetails;
    std::vector<JobPhase> jobPhases;
};

// A MessageService of a KnownMessages Response.
struct MessageService {
    std::string type;
    bool query = false;
    bool command = false;
};

struct DeviceAnswer {
    DeviceOutcome outcome = DeviceOutcome::ConnectionFailed;
    std::string message;  // one line: what happened (without the device's texts)
    long httpStatus = 0;  // 0 when no HTTP answer came
    // From the device's Response (Accepted and Refused only). Texts are as the device wrote
    // them: neutralise them before showing them.
    std::string type;  // the Response's Type
    int returnCode = 0;
    std::vector<Notification> notifications;
    std::string queueEntryId;  // the QueueEntry directly in the Response (SubmitQueueEntry)
    bool hasQueue = false;     // a Queue element came
    std::string queueStatus;   // its Status
    std::vector<QueueEntry> queue;
    std::vector<DeviceInfo> devices;
    std::vector<MessageService> messageServices;
};

// The bound on the body of a device's answer that the submission and the JMF client use.
constexpr std::size_t kMaxDeviceAnswerBytes = std::size_t{16} << 20;

// A device's final HTTP answer as libcurl received it (interim 1xx answers and a proxy's
// answer to CONNECT are not the device's): its status, its Content-Type ("" without one) and
// its body, any transfer coding undone. The views are the caller's bytes.
struct HttpAnswer {
    long status = 0;
    std::string_view contentType;
    std::string_view body;
};

// Reads the answer and, for a 2xx status, its JMF body: the Response whose refID is messageId;
// an answer with no refID at all may stand for it when it holds exactly one Response without
// refID whose Type is messageType (any Type when messageType is empty). An accepted QueueStatus
// Response without its Queue is NotJmf. Integers (ReturnCode, Priority) read as XML Schema's
// xs:integer does: XML white space around them, a sign, leading zeros. A body of more than
// maxBytes is not read; a status that is not a three-digit one is not HTTP (NotJmf).
JDFPACKAGE_API DeviceAnswer readDeviceAnswer(HttpAnswer const& http, std::string const& messageId,
                                             std::size_t maxBytes,
                                             std::string const& messageType = std::string());

// A device's text made safe to show on one line of a terminal, by the document layer's
// neutraliser: C0 controls and DEL become their visible stand-ins (U+2400 ...), C1 controls, line
// and paragraph separators, bidirectional controls and bytes that are not UTF-8 become U+FFFD,
// so that a device cannot forge lines, move the cursor or reorder what is shown around its text.
JDFPACKAGE_API std::string displayText(std::string_view text);

// The messages of the client.
enum class JmfMessage {
    KnownMessages,     // query: what the device supports
    QueueStatus,       // query: the device's queue
    Status,            // query: the device and its job phases (of one entry, or all)
    HoldQueueEntry,    // commands on one entry (a QueueEntryDef names it)
    ResumeQueueEntry,
    AbortQueueEntry,
    RemoveQueueEntry,
};

// The message's Type ("QueueStatus", ...).
JDFPACKAGE_API char const* jmfMessageType(JmfMessage message);

// The bounds of an exchange with a device, unless a caller sets its own: for connecting and for
// each stretch without progress, and for the whole exchange.
constexpr long kDefaultTimeoutSeconds = 60;
constexpr long kDefaultMaxTimeSeconds = 3600;

// How to reach a device, for the JMF client and the submission alike. libcurl takes the
// proxy from the environment (http_proxy, https_proxy through a CONNECT tunnel, no_proxy);
// redirections are not followed.
struct TransferOptions {
    std::string url;  // the JMF endpoint, http:// or https://
    long timeoutSeconds = kDefaultTimeoutSeconds;  // for connecting, and each stretch without
                                                   // progress
    long maxTimeSeconds = kDefaultMaxTimeSeconds;  // for the whole exchange
    // A file of PEM certificates that https trusts as its CA bundle, in place of the system's
    // bundle (CURLOPT_CAINFO); "" for the system's.
    std::string caFile;
    // Asked now and then during the exchange; true ends it (Stopped), for an interrupt.
    std::function<bool()> stopRequested;
};

// The JMF client's options: the transfer's, and the SenderID of its messages.
struct DeviceOptions : TransferOptions {
    std::string senderId = "jdfencoder";
};

// What is wrong with a device URL, "" when it is one the client talks to: http:// or https://
// with a host. The tool's options and the workbench refuse other URLs with this text.
JDFPACKAGE_API std::string deviceUrlProblem(std::string const& url);

// The JMF 1.5 text of a message with that ID; queueEntryId names the entry of a command, and
// of a Status query when not empty. Its TimeStamp follows SOURCE_DATE_EPOCH as a ticket's does.
// Empty when the document layer fails (askDevice then says why).
JDFPACKAGE_API std::string jmfMessageText(JmfMessage message, std::string const& messageId,
                                          std::string const& queueEntryId,
                                          std::string const& senderId);

// Posts the message (with an ID of its own) and reads the device's answer, with
// kMaxDeviceAnswerBytes as its bound. A ReturnCode of 5 (not implemented) is Refused with a
// message that names what the device does not support.
JDFPACKAGE_API DeviceAnswer askDevice(DeviceOptions const& options, JmfMessage message,
                                      std::string const& queueEntryId = std::string());

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFPACKAGE_API
