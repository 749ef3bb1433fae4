/*
 * Checks the token bucket and the reconnect backoff on exact numbers; the bucket is handed its
 * time points and the backoff only returns its waits, so no test sleeps.
 */
#include "platform/relay/reconnect_backoff.hpp"
#include "platform/relay/token_bucket.hpp"

#include <gtest/gtest.h>

namespace platform::relay {
namespace {

using namespace std::chrono_literals;

TEST(TokenBucket, LetsABurstThroughAndRefillsAtItsRateUpToTheBurst) {
    const auto start = TokenBucket::Clock::time_point{};
    TokenBucket bucket(1000, 500, start);
    EXPECT_TRUE(bucket.take(500, start));
    EXPECT_FALSE(bucket.take(1, start));
    // The burst of 500 is spent at start, and 250 ms at 1000 a second bring back exactly 250.
    EXPECT_TRUE(bucket.take(250, start + 250ms));
    EXPECT_FALSE(bucket.take(1, start + 250ms));
    EXPECT_FALSE(bucket.take(501, start + 10s)) << "the bucket holds no more than its burst";
    // The refused take of 501 just before cost nothing, or these 500 would not be there.
    EXPECT_TRUE(bucket.take(500, start + 10s));
    EXPECT_FALSE(bucket.take(1, start + 5s)) << "a time before the last gives nothing back";
}

TEST(ReconnectBackoff, DoublesUpToTheLongestAndStartsOverAfterAReset) {
    ReconnectBackoff backoff(100ms, 1000ms);
    std::vector<std::chrono::milliseconds> waits;
    for (int i = 0; i < 6; ++i)
        waits.push_back(backoff.next());
    // After 800 ms doubling would give 1600, so the longest wait of 1000 ms stands in from the
    // fifth call on.
    EXPECT_EQ(waits,
              (std::vector<std::chrono::milliseconds>{100ms, 200ms, 400ms, 800ms, 1000ms, 1000ms}));
    backoff.reset();
    EXPECT_EQ(backoff.next(), 100ms);
}

} // namespace
} // namespace platform::relay
