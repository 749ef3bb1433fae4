#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::relay {

/// A send rate with bursts: up to `burst` bytes at once, refilled at `bytes_per_second`. It keeps
/// no clock of its own; the caller tells it the time.
class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;

    /// Starts full.
    TokenBucket(std::uint64_t bytes_per_second, std::uint64_t burst, Clock::time_point now);

    /// Takes `bytes` when that many are there at `now`; otherwise takes nothing and says no.
    bool take(std::size_t bytes, Clock::time_point now);

private:
    double rate_;
    double burst_;
    double tokens_;
    Clock::time_point last_;
};

} // namespace platform::relay
