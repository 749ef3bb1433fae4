/*
 * Keeps one delay that grows by random steps after poor sessions and falls back to zero after a
 * good one. Control enters through after_session, which picks reset or increase; increase ends in
 * reset itself once the random period has run out.
 */
#include "corvane/net/discovery/backoff.hpp"

namespace corvane::net {

Backoff::Backoff(platform::crypto::SeededRandom random, Clock::time_point now)
    : random_(std::move(random)), last_reset_(now) {
    reset(now);
}

void Backoff::reset(Clock::time_point now) {
    current_delay_ = initial_delay;
    last_reset_ = now;
    reset_period_ = random_millis_between(min_reset_period, max_reset_period);
}

void Backoff::increase(Clock::time_point now) {
    // With 29,500 ms and a step of 4,000 ms the delay becomes 33,500 ms; the next increase brings
    // it to 30,000 ms, where further ones leave it until a reset.
    if (current_delay_ > max_delay) {
        current_delay_ = max_delay;
    } else if (current_delay_ < max_delay) {
        current_delay_ += random_millis_between(min_increment, max_increment);
    }
    // Checked after the growth, so a period that is over discards the step just added.
    if (now - last_reset_ >= reset_period_)
        reset(now);
}

void Backoff::after_session(std::uint64_t newer, std::size_t received, Clock::time_point now) {
    // The share is taken in single precision, where 1 of 50 is not below the threshold.
    const bool enough = received == 0 || static_cast<float>(newer) / static_cast<float>(received) >=
                                             enough_new_share;
    if (enough) {
        reset(now);
    } else {
        increase(now);
    }
}

std::chrono::milliseconds Backoff::random_millis_between(std::chrono::milliseconds low,
                                                         std::chrono::milliseconds high) {
    const auto drawn = random_.uniform(static_cast<std::uint64_t>(low.count()),
                                       static_cast<std::uint64_t>(high.count()) - 1);
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(drawn));
}

} // namespace corvane::net
