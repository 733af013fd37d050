// Following a queue entry on a device until it ends: the JMF client asks for the device's queue
// (QueueStatus) every poll interval, and while the entry runs for its job phases (Status), until
// the entry has a final Status, leaves the queue, the bound passes or the caller stops it. It
// blocks the calling thread; a host program runs it on a thread of its own and ends it through
// the stop predicate. Nothing here handles a terminal or a signal.
//
//   FollowOptions follow;
//   follow.pollSeconds = 1;
//   follow.progress = [](FollowProgress const& p) { show(p.entry.status, p.phases); };
//   follow.stopRequested = [&] { return cancelled.load(); };
//   FollowResult result = followEntry(device, "qe-7", follow);
//   if (result.outcome == FollowOutcome::Completed) ...
//
// Like the rest of the client it gives what happened as a value and throws nothing but
// std::bad_alloc (and what the caller's own callbacks throw).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jdfpackage/Device.h"

#include "jdfpackage/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

enum class FollowOutcome {
    Completed,     // the entry ended with the Status Completed
    Aborted,       // with the Status Aborted
    Removed,       // with the Status Removed
    LeftQueue,     // it left the queue without a final Status: it was seen there, or the
                   // device named it (FollowOptions::named)
    NoSuchEntry,   // it is not in the queue at the first poll
    TimedOut,      // the bound passed before the entry ended
    Stopped,       // the caller's stop predicate ended the follow
    DeviceFailed,  // an exchange with the device did not give an accepted answer
};

// The state of an entry that has not ended, at one poll.
struct FollowProgress {
    QueueEntry entry;               // as the poll's QueueStatus gave it
    std::vector<QueueEntry> queue;  // that answer's whole queue, in its order
    std::vector<JobPhase> phases;   // the entry's job phases while it runs (from a Status query)
    std::chrono::steady_clock::duration elapsed{};  // since the follow began
};

struct FollowOptions {
    double pollSeconds = 2;            // between the start of one poll and the next
    std::optional<long> boundSeconds;  // of the whole follow; none for no bound
    // The device named the entry (it accepted the job): an entry that is not in the queue at
    // the first poll has left it rather than never been there.
    bool named = false;
    // Called at each poll of an entry that has not ended.
    std::function<void(FollowProgress const&)> progress;
    // Asked during every exchange and every 20 ms between polls; true ends the follow (Stopped)
    // and leaves the entry on the device. The device options' own stopRequested is asked too.
    std::function<bool()> stopRequested;
};

struct FollowResult {
    FollowOutcome outcome = FollowOutcome::DeviceFailed;
    // One line, safe to show: "qe-7: Completed", "qe-7: no longer in the queue, not
    // completed", "no queue entry qe-7 on the device", "qe-7 is still Running after the wait's
    // bound of 60 s; the job is left on the device", "stopped waiting for qe-7; the job is left
    // on the device", or the failed answer's message.
    std::string message;
    std::string status;    // the entry's last Status seen, "" before it was seen
    DeviceAnswer failure;  // DeviceFailed: the answer that was not acceptance
};

// Follows the entry with that QueueEntryID on the device until it ends (above). Each exchange
// keeps the device options' bounds and ends, at the latest, with the follow's bound.
JDFPACKAGE_API FollowResult followEntry(DeviceOptions const& device,
                                        std::string const& queueEntryId,
                                        FollowOptions const& options);

// How an entry with that Status has ended (Completed, Aborted, Removed); none for an entry that
// has not ended.
JDFPACKAGE_API std::optional<FollowOutcome> finalOutcome(std::string_view status);

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFPACKAGE_API
