// JMF messages of a submission: the SubmitQueueEntry command that a package carries, and the
// device's answer to it. Private to the package library.
#pragma once

#include <string>

#include "jdfpackage/Submit.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

// A JMF 1.5 message with one SubmitQueueEntry command (ID commandId) whose
// QueueSubmissionParams URL is jdfUrl; its TimeStamp follows SOURCE_DATE_EPOCH as the
// ticket's does. Throws PackageError when the document layer fails.
std::string submitQueueEntryMessage(std::string const& senderId, std::string const& commandId,
                                    std::string const& jdfUrl);

// Reads a JMF answer into result's returnCode, queueEntryId and notifications: its Response to
// the command (the one whose refID is commandId, else the only SubmitQueueEntry Response).
// Throws XmlError when the text is not XML, PackageError when it is not a JMF answer to the
// command.
void readSubmitAnswer(SubmitResult& result, std::string const& text, std::string const& commandId);

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
