#pragma once

#include "platform/crypto/seeded_random.hpp"
#include "platform/runtime/task.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace corvane::net {

/// How long a random walker waits before its next step. The delay grows by random steps while
/// its sessions fail or bring in almost nothing new, drops to zero when one brings in enough,
/// and is forgotten after a random period, so that no walker stays slow for long. A plain
/// object: the walker gives it the time and sleeps for it.
class Backoff {
public:
    using Clock = platform::runtime::Clock;
    using Duration = std::chrono::nanoseconds;

    static constexpr Duration initial_delay{0};
    static constexpr std::chrono::milliseconds min_increment{1'000};
    static constexpr std::chrono::milliseconds max_increment{5'000};
    static constexpr std::chrono::milliseconds max_delay{30'000};
    static constexpr std::chrono::milliseconds min_reset_period{60'000};
    static constexpr std::chrono::milliseconds max_reset_period{180'000};
    /// A session that brought in less than this share of new transport infos slows the walker.
    static constexpr float enough_new_share = 0.02F;

    /// Starts reset at `now`.
    Backoff(platform::crypto::SeededRandom random, Clock::time_point now);

    /// Back to the initial delay, with a fresh reset period from `now`.
    void reset(Clock::time_point now);
    /// A delay above the cap comes down to it; one below it grows by a random step, which may
    /// take it past the cap by less than one step until the next increase. Once the reset period
    /// has passed, the increase ends in a reset.
    void increase(Clock::time_point now);

    /// After a session that brought in `newer` of its `received` transport infos: enough of them
    /// (or none received at all) resets, too few increase.
    void after_session(std::uint64_t newer, std::size_t received, Clock::time_point now);

    Duration current_delay() const { return current_delay_; }
    Duration reset_period() const { return reset_period_; }

private:
    /// Whole milliseconds in [low, high).
    std::chrono::milliseconds random_millis_between(std::chrono::milliseconds low,
                                                    std::chrono::milliseconds high);

    platform::crypto::SeededRandom random_;
    Duration current_delay_ = initial_delay;
    Clock::time_point last_reset_;
    Duration reset_period_{0};
};

} // namespace corvane::net
