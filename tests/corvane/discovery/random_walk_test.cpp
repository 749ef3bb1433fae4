#include "corvane/core/signing_key.hpp"
#include "corvane/discovery/random_walk.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace corvane::discovery {
namespace {

platform::crypto::SeededRandom seeded(platform::Byte fill) {
    platform::ByteArray<32> seed;
    seed.fill(fill);
    return platform::crypto::SeededRandom(seed);
}

std::vector<core::VerifyingKey> fresh_nodes(std::size_t count) {
    std::vector<core::VerifyingKey> nodes;
    for (std::size_t i = 0; i < count; ++i)
        nodes.push_back(core::SigningKey::new_random().verifying_key());
    return nodes;
}

TEST(RandomWalk, GoesOnOnlyToNodesNotVisitedSinceItsLastRestartAndNeverToItself) {
    const auto own = core::SigningKey::new_random().verifying_key();
    const auto others = fresh_nodes(3);
    RandomWalk walk(own, 0.0, seeded(1));
    walk.add_candidates(std::vector{own, others[0]});
    EXPECT_EQ(walk.candidates(), (std::set{others[0]}));
    walk.visit(others[0]);
    walk.add_candidates(others);
    EXPECT_EQ(walk.candidates(), (std::set{others[1], others[2]}));

    // A restart forgets the visits, keeps the candidates and adds every known node but itself.
    walk.restart(std::vector{own, others[0]});
    EXPECT_EQ(walk.visited(), (std::set{own}));
    EXPECT_EQ(walk.candidates(), (std::set{others[0], others[1], others[2]}));
}

TEST(RandomWalk, RestartsWhenNoCandidateIsLeftAndOtherwiseByItsProbability) {
    const auto own = core::SigningKey::new_random().verifying_key();
    const auto others = fresh_nodes(2);
    RandomWalk never(own, 0.0, seeded(2));
    EXPECT_TRUE(never.should_restart()); // nothing to go on to
    never.add_candidates(others);
    for (int i = 0; i < 64; ++i)
        EXPECT_FALSE(never.should_restart());

    RandomWalk always(own, 1.0, seeded(3));
    always.add_candidates(others);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(always.should_restart());

    RandomWalk sometimes(own, 0.5, seeded(4));
    sometimes.add_candidates(others);
    int restarts = 0;
    for (int i = 0; i < 256; ++i)
        restarts += sometimes.should_restart() ? 1 : 0;
    EXPECT_GT(restarts, 64);
    EXPECT_LT(restarts, 192);
}

TEST(RandomWalk, PicksAmongAllCandidatesAndTheSameWayFromTheSameSeed) {
    const auto own = core::SigningKey::new_random().verifying_key();
    const auto others = fresh_nodes(4);
    RandomWalk first(own, 0.0, seeded(5));
    RandomWalk second(own, 0.0, seeded(5));
    EXPECT_FALSE(first.pick());
    first.add_candidates(others);
    second.add_candidates(others);
    std::set<core::VerifyingKey> picked;
    for (int i = 0; i < 64; ++i) {
        const auto node = first.pick();
        ASSERT_TRUE(node);
        EXPECT_EQ(node, second.pick());
        picked.insert(*node);
    }
    EXPECT_EQ(picked.size(), others.size());
}

} // namespace
} // namespace corvane::discovery
