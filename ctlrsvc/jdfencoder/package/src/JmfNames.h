// Names of JMF elements, attributes and message types that the package library writes and
// reads, beside the document layer's JDFStrings. Private to the package library.
#pragma once

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace jmf {

// Elements.
constexpr char const* elm_Query = "Query";
constexpr char const* elm_Queue = "Queue";
constexpr char const* elm_QueueEntryDef = "QueueEntryDef";
constexpr char const* elm_StatusQuParams = "StatusQuParams";
constexpr char const* elm_DeviceInfo = "DeviceInfo";
constexpr char const* elm_JobPhase = "JobPhase";
constexpr char const* elm_MessageService = "MessageService";

// Attributes.
constexpr char const* atr_Command = "Command";
constexpr char const* atr_DeviceID = "DeviceID";
constexpr char const* atr_DeviceStatus = "DeviceStatus";
constexpr char const* atr_EndTime = "EndTime";
constexpr char const* atr_JobDetails = "JobDetails";
constexpr char const* atr_JobID = "JobID";
constexpr char const* atr_PercentCompleted = "PercentCompleted";
constexpr char const* atr_PhaseAmount = "PhaseAmount";
constexpr char const* atr_PhaseStartTime = "PhaseStartTime";
constexpr char const* atr_Priority = "Priority";
constexpr char const* atr_Query = "Query";
constexpr char const* atr_QueueInfo = "QueueInfo";
constexpr char const* atr_StartTime = "StartTime";
constexpr char const* atr_StatusDetails = "StatusDetails";
constexpr char const* atr_SubmissionTime = "SubmissionTime";
constexpr char const* atr_TotalAmount = "TotalAmount";

// Message types.
constexpr char const* kSubmitQueueEntry = "SubmitQueueEntry";

}  // namespace jmf
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
