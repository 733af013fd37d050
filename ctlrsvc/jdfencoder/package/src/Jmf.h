// JMF messages of a submission: the SubmitQueueEntry command that a package carries. Private to
// the package library.
#pragma once

#include <string>

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

// A JMF 1.5 message with one SubmitQueueEntry command (ID commandId) whose
// QueueSubmissionParams URL is jdfUrl; its TimeStamp follows SOURCE_DATE_EPOCH as the
// ticket's does. Throws PackageError when the document layer fails.
std::string submitQueueEntryMessage(std::string const& senderId, std::string const& commandId,
                                    std::string const& jdfUrl);

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
