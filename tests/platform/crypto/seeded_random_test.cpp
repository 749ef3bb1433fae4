/*
 * Checks the 64-bit values a SeededRandom draws from its seed, and the ranges, odds and choices
 * derived from them. Fixed seeds make those runs repeat exactly; only the range test also draws
 * from a generator seeded by the secure source.
 */
#include "platform/crypto/seeded_random.hpp"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace platform::crypto {
namespace {

TEST(SeededRandom, IsTheChaCha20KeyStreamOfItsSeed) {
    // The key stream of the all-zero key and nonce starts 76 b8 e0 ad a0 f1 3d 90.
    SeededRandom random(ByteArray<32>{});
    // The first eight stream bytes are taken as little-endian, so 76 ends up as the lowest byte.
    EXPECT_EQ(random.next_u64(), 0x903df1a0ade0b876u);
}

TEST(SeededRandom, SameSeedSameValuesAcrossRefills) {
    ByteArray<32> seed{};
    seed[0] = 1;
    SeededRandom first(seed);
    SeededRandom second(seed);
    SeededRandom other(ByteArray<32>{});
    bool differs = false;
    for (int i = 0; i < 100; ++i) { // several buffers' worth
        const auto value = first.next_u64();
        EXPECT_EQ(value, second.next_u64());
        differs |= value != other.next_u64();
    }
    EXPECT_TRUE(differs);
}

TEST(SeededRandom, UniformStaysInItsRangeAndReachesBothEnds) {
    auto random = SeededRandom::from_secure_source();
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const auto value = random.uniform(10, 15);
        ASSERT_GE(value, 10u);
        ASSERT_LE(value, 15u);
        seen.insert(value);
    }
    // 10 to 15 with both ends is six values; 2000 draws make missing one practically impossible.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(random.uniform(7, 7), 7u);

    // The whole range needs no rejection: it is the key stream itself.
    SeededRandom whole(ByteArray<32>{});
    // Both generators share a seed and stay in step only if uniform() uses up exactly one word per
    // call.
    SeededRandom stream(ByteArray<32>{});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(whole.uniform(0, UINT64_MAX), stream.next_u64());
}

TEST(SeededRandom, BernoulliAndChoice) {
    SeededRandom random(ByteArray<32>{3});
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        EXPECT_FALSE(random.bernoulli(0.0));
        EXPECT_TRUE(random.bernoulli(1.0));
        hits += random.bernoulli(0.25);
    }
    // The expected count is 10000 × 0.25 = 2500 with a standard deviation of about 43, so 300
    // leaves wide room.
    EXPECT_NEAR(hits, 2500, 300);

    const std::vector<int> items = {4, 5, 6};
    std::set<int> chosen;
    for (int i = 0; i < 200; ++i)
        chosen.insert(*random.choose(std::span<const int>(items)));
    EXPECT_EQ(chosen, (std::set<int>{4, 5, 6}));
    EXPECT_EQ(random.choose(std::span<const int>()), nullptr);
}

} // namespace
} // namespace platform::crypto
