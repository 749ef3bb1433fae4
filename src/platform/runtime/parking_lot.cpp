#include "platform/runtime/parking_lot.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace platform::runtime {

// A timer that never expires by itself is the parking place: cancelling it resumes the waiter on
// its own loop, and the coroutine's cancellation cancels the same wait.
struct ParkingLot::Spot {
    explicit Spot(const Executor& executor)
        : timer(executor, boost::asio::steady_timer::time_point::max()) {}
    boost::asio::steady_timer timer;
    bool woken = false;
};

// A coroutine whose loop is destroyed while it is parked is destroyed without being resumed. Its
// spot must then leave the lot, or a later wake would post to the dead loop; a wake it was
// already given goes on to the next waiter.
struct ParkingLot::LeaveUnlessResumed {
    ParkingLot& lot;
    std::mutex& mutex;
    Spots::iterator place;
    const Spot& spot;
    bool resumed = false;

    ~LeaveUnlessResumed() {
        if (resumed)
            return;
        std::lock_guard held(mutex);
        if (spot.woken)
            lot.wake_one();
        else
            lot.spots_.erase(place);
    }
};

ParkingLot::ParkingLot() = default;
ParkingLot::~ParkingLot() = default;

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> ParkingLot::park(std::unique_lock<std::mutex>& lock) {
    auto spot = std::make_shared<Spot>(co_await boost::asio::this_coro::executor);
    LeaveUnlessResumed leave{*this, *lock.mutex(), spots_.insert(spots_.end(), spot), *spot};
    lock.unlock();
    // A coroutine cancelled before it parks throws at once; the lock must be held again either
    // way before the spot is looked at.
    std::exception_ptr refused;
    try {
        co_await spot->timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    } catch (...) {
        refused = std::current_exception();
    }
    leave.resumed = true;
    lock.lock();
    const bool cancelled =
        refused || (co_await boost::asio::this_coro::cancellation_state).cancelled() !=
                       boost::asio::cancellation_type::none;
    if (!spot->woken) {
        spots_.erase(leave.place);
    } else if (cancelled) {
        // A waiter that was woken and cancelled at once passes the wake on, so that the value
        // or the room it was woken for is not lost with it.
        wake_one();
    }
    if (!cancelled)
        co_return;
    if (refused)
        std::rethrow_exception(refused);
    throw boost::system::system_error(boost::asio::error::operation_aborted);
}

void ParkingLot::wake_one() {
    if (spots_.empty())
        return;
    auto spot = std::move(spots_.front());
    spots_.pop_front();
    spot->woken = true;
    boost::asio::post(spot->timer.get_executor(), [spot] { spot->timer.cancel(); });
}

void ParkingLot::wake_all() {
    while (!spots_.empty())
        wake_one();
}

} // namespace platform::runtime
