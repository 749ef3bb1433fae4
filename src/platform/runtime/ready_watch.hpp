#pragma once

#include "platform/runtime/parking_lot.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>
#include <mutex>

namespace platform::runtime {

/// Lets one task wait on several queues at once without a wait on each: every queue that has
/// the watch (see `QueueReceiver::watch_with`) rings it when a value arrives or the queue
/// closes. A `select` over the queues' `ready` would start a wait on every queue and cancel all
/// but the first to finish, and a cancelled wait ends in an exception, which costs several
/// microseconds each time.
///
/// The waiter reads `rings` before it looks at the queues and waits only for a ring after that
/// count, so a value that arrives while it looks is never missed. Any thread may ring; the
/// watch is shared, as `std::shared_ptr`, by the queues and the task that waits.
class ReadyWatch {
public:
    std::uint64_t rings() const {
        std::lock_guard lock(mutex_);
        return rings_;
    }

    void ring() {
        std::lock_guard lock(mutex_);
        ++rings_;
        waits_.wake_all();
    }

    /// Returns once the watch has rung more than `seen` times in all.
    Task<void> wait_past(std::uint64_t seen) {
        std::unique_lock lock(mutex_);
        while (rings_ == seen)
            co_await waits_.park(lock);
    }

    /// Returns once `any_ready()` holds, waiting for a ring whenever it does not; it should look
    /// only at queues that ring this watch.
    template <typename Check> Task<void> wait_until(Check any_ready) {
        for (;;) {
            const auto seen = rings();
            if (any_ready())
                co_return;
            co_await wait_past(seen);
        }
    }

private:
    mutable std::mutex mutex_;
    std::uint64_t rings_ = 0;
    ParkingLot waits_;
};

} // namespace platform::runtime
