/*
 * Counts tokens as fractional bytes and refills them only when `take` is called, from the time
 * passed since the last refill, so it needs no timer.
 */
#include "platform/relay/token_bucket.hpp"

#include <algorithm>

namespace platform::relay {

TokenBucket::TokenBucket(std::uint64_t bytes_per_second, std::uint64_t burst, Clock::time_point now)
    : rate_(static_cast<double>(bytes_per_second)), burst_(static_cast<double>(burst)),
      tokens_(burst_), last_(now) {}

bool TokenBucket::take(std::size_t bytes, Clock::time_point now) {
    // A `now` that is not later adds nothing and leaves `last_` alone, so no interval counts
    // twice.
    if (now > last_) {
        const std::chrono::duration<double> elapsed = now - last_;
        // At 1000 bytes per second, 250 ms add 250 tokens, but never past the burst.
        tokens_ = std::min(burst_, tokens_ + elapsed.count() * rate_);
        last_ = now;
    }
    const auto wanted = static_cast<double>(bytes);
    if (wanted > tokens_)
        return false;
    tokens_ -= wanted;
    return true;
}

} // namespace platform::relay
