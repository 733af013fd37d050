#include "jdfpackage/Follow.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <thread>

#include "jdf/Lookup.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

namespace {

using Clock = std::chrono::steady_clock;

// A sleep between polls is cut into slices of this length, so that a stop request or the end
// of the bound is seen at once.
constexpr std::chrono::milliseconds kSleepSlice{20};

struct FinalStatus {
    std::string_view key;  // the entry's Status
    FollowOutcome outcome;
};
constexpr FinalStatus kFinalStatuses[] = {
    {"Completed", FollowOutcome::Completed},
    {"Aborted", FollowOutcome::Aborted},
    {"Removed", FollowOutcome::Removed},
};

constexpr char kLeftOnDevice[] = "; the job is left on the device";

class Follow {
public:
    Follow(DeviceOptions const& device, std::string const& queueEntryId,
           FollowOptions const& options)
        : given_(device), device_(device), id_(queueEntryId), options_(options),
          start_(Clock::now()),
          deadline_(options.boundSeconds ? start_ + std::chrono::seconds(*options.boundSeconds)
                                         : Clock::time_point::max()),
          seen_(options.named)
    {
        device_.stopRequested = [this] { return stopRequested(); };
    }
    Follow(Follow const&) = delete;
    Follow& operator=(Follow const&) = delete;

    FollowResult run()
    {
        for (;;) {
            if (std::optional<FollowResult> ended = poll()) return std::move(*ended);
            if (std::optional<FollowResult> ended = sleepUntilNextPoll()) return std::move(*ended);
        }
    }

private:
    bool stopRequested() const
    {
        return (options_.stopRequested && options_.stopRequested()) ||
               (given_.stopRequested && given_.stopRequested());
    }
    bool timesUp() const { return Clock::now() >= deadline_; }

    // No exchange lasts beyond the follow's bound.
    void boundExchanges()
    {
        if (!options_.boundSeconds) return;
        long const left = static_cast<long>(
            std::ceil(std::chrono::duration<double>(deadline_ - Clock::now()).count()));
        device_.maxTimeSeconds = std::clamp(left, 1L, given_.maxTimeSeconds);
        device_.timeoutSeconds = std::min(given_.timeoutSeconds, device_.maxTimeSeconds);
    }

    FollowResult end(FollowOutcome outcome, std::string message) const
    {
        FollowResult result;
        result.outcome = outcome;
        result.message = std::move(message);
        result.status = status_;
        return result;
    }
    FollowResult stopped() const
    {
        return end(FollowOutcome::Stopped,
                   "stopped waiting for " + displayText(id_) + kLeftOnDevice);
    }
    FollowResult timedOut() const
    {
        return end(FollowOutcome::TimedOut,
                   displayText(id_) + " is still " +
                       (status_.empty() ? std::string("queued") : displayText(status_)) +
                       " after the wait's bound of " + std::to_string(*options_.boundSeconds) +
                       " s" + kLeftOnDevice);
    }
    FollowResult failed(DeviceAnswer answer) const
    {
        FollowResult result = end(FollowOutcome::DeviceFailed, answer.message);
        result.failure = std::move(answer);
        return result;
    }

    // One poll: the queue, and the progress of an entry that has not ended; the result once it
    // has ended or the follow ends.
    std::optional<FollowResult> poll()
    {
        boundExchanges();
        DeviceAnswer queue = askDevice(device_, JmfMessage::QueueStatus);
        if (stopRequested()) return stopped();
        if (queue.outcome == DeviceOutcome::TimedOut && timesUp()) return timedOut();
        if (queue.outcome != DeviceOutcome::Accepted) return failed(std::move(queue));
        auto const entry =
            std::find_if(queue.queue.begin(), queue.queue.end(),
                         [&](QueueEntry const& e) { return e.queueEntryId == id_; });
        if (entry == queue.queue.end()) {
            if (!seen_) {
                return end(FollowOutcome::NoSuchEntry,
                           "no queue entry " + displayText(id_) + " on the device");
            }
            return end(FollowOutcome::LeftQueue,
                       displayText(id_) + ": no longer in the queue, not completed");
        }
        seen_ = true;
        status_ = entry->status;
        if (std::optional<FollowOutcome> const final = finalOutcome(status_)) {
            return end(*final, displayText(id_) + ": " + displayText(status_));
        }
        FollowProgress progress{*entry, queue.queue, {}, {}};
        if (status_ == kRunningStatus) {
            DeviceAnswer const phases = askDevice(device_, JmfMessage::Status, id_);
            if (phases.outcome == DeviceOutcome::Failed) return failed(phases);
            for (DeviceInfo const& device : phases.devices) {
                std::copy_if(device.jobPhases.begin(), device.jobPhases.end(),
                             std::back_inserter(progress.phases),
                             [&](JobPhase const& p) { return p.queueEntryId == id_; });
            }
        }
        if (stopRequested()) return stopped();
        progress.elapsed = Clock::now() - start_;
        if (options_.progress) options_.progress(progress);
        return std::nullopt;
    }

    std::optional<FollowResult> sleepUntilNextPoll() const
    {
        Clock::time_point const next =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options_.pollSeconds));
        while (Clock::now() < next) {
            if (stopRequested()) return stopped();
            if (timesUp()) return timedOut();
            std::this_thread::sleep_for(kSleepSlice);
        }
        if (timesUp()) return timedOut();
        return std::nullopt;
    }

    DeviceOptions const& given_;
    DeviceOptions device_;  // with the follow's bound and stop predicate
    std::string const& id_;
    FollowOptions const& options_;
    Clock::time_point const start_;
    Clock::time_point const deadline_;
    bool seen_;
    std::string status_;  // the entry's last Status seen
};

}  // namespace

FollowResult followEntry(DeviceOptions const& device, std::string const& queueEntryId,
                         FollowOptions const& options)
{
    return Follow(device, queueEntryId, options).run();
}

std::optional<FollowOutcome> finalOutcome(std::string_view status)
{
    FinalStatus const* row = JDF::lookup(kFinalStatuses, status);
    if (row == nullptr) return std::nullopt;
    return row->outcome;
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
