// JMF messages: the SubmitQueueEntry command that a package carries, the messages of the JMF
// client, and the IDs of messages.
// Private to the package library.
#pragma once

#include <cstddef>
#include <string>

#include "jdfpackage/Device.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

// A JMF 1.5 message with one SubmitQueueEntry command (ID commandId) whose
// QueueSubmissionParams URL is jdfUrl; its TimeStamp follows SOURCE_DATE_EPOCH as the
// ticket's does. Throws PackageError when the document layer fails.
std::string submitQueueEntryMessage(std::string const& senderId, std::string const& commandId,
                                    std::string const& jdfUrl);

// The text of jmfMessageText; throws PackageError when the document layer fails.
std::string clientMessage(JmfMessage message, std::string const& messageId,
                          std::string const& queueEntryId, std::string const& senderId);

// Random bytes in lower-case hex.
std::string randomHex(std::size_t bytes);

// A new ID for a message of the JMF client.
std::string newMessageId();

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
