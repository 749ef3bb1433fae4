#include "corvane/net/discovery/backoff.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

using namespace std::chrono_literals;
using Clock = Backoff::Clock;

platform::crypto::SeededRandom seeded(platform::Byte fill) {
    platform::ByteArray<32> seed;
    seed.fill(fill);
    return platform::crypto::SeededRandom(seed);
}

TEST(Backoff, ASessionResetsOrIncreasesByTheShareOfNewTransportInfos) {
    const auto start = Clock::now();
    struct Case {
        std::uint64_t newer;
        std::size_t received;
        bool resets;
    };
    const Case cases[] = {{0, 0, true},  {1, 100, false}, {2, 100, true},
                          {1, 50, true}, {0, 3, false},   {3, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.newer << " of " << c.received);
        Backoff backoff(seeded(1), start);
        backoff.increase(start);
        const auto before = backoff.current_delay();
        ASSERT_GE(before, Backoff::min_increment);
        backoff.after_session(c.newer, c.received, start + 1s);
        if (c.resets) {
            EXPECT_EQ(backoff.current_delay(), 0ns);
        } else {
            const auto step = backoff.current_delay() - before;
            EXPECT_GE(step, Backoff::min_increment);
            EXPECT_LT(step, Backoff::max_increment);
        }
    }
}

TEST(Backoff, GrowsByRandomStepsAndComesBackToTheCapOnTheNextIncrease) {
    const auto start = Clock::now();
    Backoff backoff(seeded(2), start);
    EXPECT_EQ(backoff.current_delay(), 0ns);
    Backoff::Duration last{0};
    while (backoff.current_delay() <= Backoff::max_delay) {
        backoff.increase(start);
        const auto step = backoff.current_delay() - last;
        EXPECT_GE(step, Backoff::min_increment);
        EXPECT_LT(step, Backoff::max_increment);
        EXPECT_EQ(step % 1ms, 0ns);
        last = backoff.current_delay();
    }
    EXPECT_LT(backoff.current_delay(), Backoff::max_delay + Backoff::max_increment);
    backoff.increase(start);
    EXPECT_EQ(backoff.current_delay(), Backoff::max_delay);
    backoff.increase(start);
    EXPECT_EQ(backoff.current_delay(), Backoff::max_delay);
}

TEST(Backoff, AnIncreaseAfterTheResetPeriodEndsInAResetWithANewPeriod) {
    const auto start = Clock::now();
    for (platform::Byte fill = 0; fill < 16; ++fill) {
        Backoff backoff(seeded(fill), start);
        const auto period = backoff.reset_period();
        EXPECT_GE(period, Backoff::min_reset_period);
        EXPECT_LT(period, Backoff::max_reset_period);
        EXPECT_EQ(period % 1ms, 0ns);
        backoff.increase(start + period - 1ms);
        EXPECT_GT(backoff.current_delay(), 0ns);
        backoff.increase(start + period);
        EXPECT_EQ(backoff.current_delay(), 0ns);
    }
}

} // namespace
} // namespace corvane::net
