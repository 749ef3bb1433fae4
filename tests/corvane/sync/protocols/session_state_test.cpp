/*
 * Checks two small pieces of sync bookkeeping on their own: a bounded set of hashes that drops the
 * oldest when a new one arrives at full size, and counters that stop at their maximum.
 */
#include "corvane/sync/protocols/seen_hashes.hpp"
#include "corvane/sync/protocols/sync_counters.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace corvane::sync {
namespace {

core::Hash hash_of(std::uint8_t n) {
    return core::Hash::digest(platform::Bytes{n});
}

TEST(SeenHashesTest, ForgetsTheOldestOnceFull) {
    SeenHashes seen(3);
    EXPECT_TRUE(seen.insert(hash_of(1)));
    EXPECT_FALSE(seen.insert(hash_of(1)));
    EXPECT_TRUE(seen.insert(hash_of(2)));
    EXPECT_TRUE(seen.insert(hash_of(3)));
    EXPECT_FALSE(seen.insert(hash_of(1))); // seen again: not moved to the end
    EXPECT_TRUE(seen.insert(hash_of(4)));  // evicts 1, the oldest
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen.contains(hash_of(1)));
    EXPECT_TRUE(seen.contains(hash_of(2)));
    // An evicted hash counts as new again, so `insert` returns true.
    EXPECT_TRUE(seen.insert(hash_of(1)));
}

TEST(SyncCountersTest, AddsWithSaturation) {
    SyncCounters counters;
    counters.add(&SyncCounters::incoming_bytes, std::numeric_limits<std::uint64_t>::max() - 1);
    // Wrapping would give 3 here, since max - 1 plus 5 passes the maximum by 4.
    counters.add(&SyncCounters::incoming_bytes, 5);
    counters.add(&SyncCounters::live_received_bytes, 7);
    EXPECT_EQ(counters.incoming_bytes, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(counters.live_received_bytes, 7u);
    EXPECT_EQ(counters.received_bytes, 0u);
}

} // namespace
} // namespace corvane::sync
