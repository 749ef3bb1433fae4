/*
 * Waits are steady timers awaited by the calling coroutine, and a time-out is a race between the
 * body and a sleep, won by the body when index 0 comes back. An interval keeps one timer whose
 * expiry carries its schedule from tick to tick.
 */
#include "platform/runtime/time.hpp"

#include "platform/runtime/select.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace platform::runtime {

Task<void> sleep_for(Duration duration) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

Task<bool> time_detail::finishes_within(Task<void> body, Duration limit) {
    // The race of a select, so that a time-out cancelled from outside ends as a cancellation.
    co_return co_await select_detail::race(std::move(body), sleep_for(limit)) == 0;
}

struct Interval::Timer {
    Timer(const Executor& executor, Clock::time_point first) : timer(executor, first) {}
    boost::asio::steady_timer timer;
};

Interval::Interval(const Executor& executor, Duration period)
    : timer_(std::make_unique<Timer>(executor, Clock::now() + period)), period_(period) {}
Interval::Interval(Interval&&) noexcept = default;
Interval::~Interval() = default;

Task<void> Interval::tick() {
    co_await timer_->timer.async_wait(boost::asio::use_awaitable);
    const auto now = Clock::now();
    // Counting from the old expiry keeps small delays from adding up. With period 10 and expiry
    // 100, waking at 103 sets 110; waking at 115 finds 110 past and sets 125.
    const auto next = timer_->timer.expiry() + period_;
    timer_->timer.expires_at(next > now ? next : now + period_);
}

} // namespace platform::runtime
