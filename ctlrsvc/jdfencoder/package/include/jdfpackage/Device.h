// A device's answer to one of our JMF messages, read from the raw bytes of its HTTP answer
// (status line, headers, body) into plain values. No network: the submission and the JMF client
// hand it what they received, and it can be given any bytes.
//
//   DeviceAnswer answer = readDeviceAnswer(raw, "M1", kMaxDeviceAnswerBytes, "QueueStatus");
//   if (answer.outcome == DeviceOutcome::Accepted) { for (QueueEntry const& e : answer.queue) ... }
#pragma once

#include <cstddef>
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
    HttpError,         // the device answered with an HTTP status other than 2xx
    NotJmf,            // the answer is not HTTP, not XML, not JMF, or not a Response to our message
    TimedOut,          // no connection or no progress within the timeout, or the whole exchange
                       // beyond its bound
    ConnectionFailed,  // refused, unknown host, TLS failure (an untrusted certificate), or lost
    BadUrl,            // the URL is malformed (a usage error)
};

struct Notification {
    std::string notificationClass;  // its Class ("Error", "Information", ...)
    std::string text;               // the texts of its Comments
};

// An entry of the device's Queue.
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

// The bound on a device's answer that the submission and the JMF client use.
constexpr std::size_t kMaxDeviceAnswerBytes = std::size_t{16} << 20;

// Reads the raw HTTP answer (one or more interim 1xx answers may come first; the body as
// Content-Length, chunked transfer coding or the end of the bytes give it) and, for a 2xx
// status, its JMF body: the Response whose refID is messageId; an answer with no refID at all
// may stand for it when it holds exactly one Response without refID whose Type is messageType
// (any Type when messageType is empty). An answer of more than maxBytes is not read. Never
// throws but std::bad_alloc.
JDFPACKAGE_API DeviceAnswer readDeviceAnswer(std::string_view raw, std::string const& messageId,
                                             std::size_t maxBytes,
                                             std::string const& messageType = std::string());

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFPACKAGE_API
