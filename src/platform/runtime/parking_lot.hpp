#pragma once

#include "platform/runtime/task.hpp"

#include <list>
#include <memory>
#include <mutex>

namespace platform::runtime {

/// Coroutines parked on a shared object (a channel, a lock, a mailbox) until a task on any
/// thread wakes them. The owner's mutex guards the lot: every call is made with it held.
///
/// Waking posts to the parked coroutine's own loop, so a waker never runs the waiter's code and
/// never blocks. Waiters run on single-threaded loops: a parked coroutine registers its wait
/// before its loop can run the wake, so no wake is lost. A woken waiter re-checks its condition;
/// a waiter cancelled while parked leaves the lot and hands on a wake it may have received. So
/// does a waiter destroyed while parked, as a loop destroys what it still holds.
class ParkingLot {
public:
    ParkingLot();
    ~ParkingLot();
    ParkingLot(const ParkingLot&) = delete;
    ParkingLot& operator=(const ParkingLot&) = delete;

    /// Parks the calling coroutine. `lock` holds the owner's mutex on entry; it is released while
    /// parked and held again on return. Throws `operation_aborted` when the coroutine is
    /// cancelled while parked.
    Task<void> park(std::unique_lock<std::mutex>& lock);

    /// Wakes the longest-parked coroutine, if any.
    void wake_one();
    void wake_all();

private:
    struct Spot;
    using Spots = std::list<std::shared_ptr<Spot>>;
    struct LeaveUnlessResumed;
    Spots spots_;
};

} // namespace platform::runtime
