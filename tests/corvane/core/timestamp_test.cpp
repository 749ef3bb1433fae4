/*
 * Pins how clock readings become microsecond stamps and how a hybrid stamp adds a counter to them.
 * The next hybrid stamp is computed from the previous one and the current time, and stamps are
 * compared by time first, then by counter. The CBOR test fixes the pair's bytes and the errors for
 * a wrong element count.
 */
#include "corvane/core/timestamp.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

TEST(Timestamp, KeepsWholeMicrosecondsOfTheClock) {
    const std::chrono::system_clock::time_point epoch{};
    EXPECT_EQ(Timestamp::from_clock(epoch + 1500ms).micros, 1500000u);
    // 7,999 ns gives 7, not 8: the rest is cut off, not rounded.
    EXPECT_EQ(Timestamp::from_clock(epoch + 7us + 999ns).micros, 7u);
    EXPECT_EQ(Timestamp{42}.to_string(), "42");
    // The bound is 1.7e9 seconds in microseconds, so a count of seconds or milliseconds would fall
    // far below it.
    EXPECT_GT(Timestamp::now().micros, 1'700'000'000'000'000u);
}

TEST(Timestamp, ClockBeforeTheEpochIsFatal) {
    const std::chrono::system_clock::time_point epoch{};
    // The call ends the process, so EXPECT_DEATH runs it in a child and matches the text on its
    // stderr.
    EXPECT_DEATH(Timestamp::from_clock(epoch - 1us), "system time went backwards");
}

TEST(HybridTimestamp, CountsWithinAMicrosecondAndRestartsOtherwise) {
    // Only an equal microsecond raises the counter; an earlier or later one restarts it at 0.
    EXPECT_EQ(HybridTimestamp::next_at({100, 4}, {100}), (HybridTimestamp{100, 5}));
    EXPECT_EQ(HybridTimestamp::next_at({100, 4}, {101}), (HybridTimestamp{101, 0}));
    // A clock set back gives a stamp that orders before the previous one.
    const HybridTimestamp previous{5000, 5};
    const auto after_setback = HybridTimestamp::next_at(previous, {4000});
    EXPECT_EQ(after_setback, (HybridTimestamp{4000, 0}));
    EXPECT_LT(after_setback, previous);

    EXPECT_GT((HybridTimestamp{7, 0}), (HybridTimestamp{6, 99}));
    EXPECT_LT((HybridTimestamp{7, 0}), (HybridTimestamp{7, 1}));
    EXPECT_EQ((HybridTimestamp{1500000, 3}).to_string(), "1500000/3");
}

TEST(HybridTimestamp, CborFormIsAPair) {
    platform::Bytes out;
    platform::cbor::Writer writer(out);
    platform::cbor::write(writer, HybridTimestamp{1000, 2});
    // 82 opens an array of two, 19 03e8 is 1000 in two bytes, and 02 is the counter.
    EXPECT_EQ(out, test_support::hex_bytes({"82", "1903e8", "02"}));

    struct Case {
        std::string_view input;
        std::string_view result;
    };
    // 9f and ff enclose an array of no stated length, which reads like the fixed pair. One or
    // three elements are refused.
    const Case cases[] = {
        {"821903e802", "1000/2"},
        {"9f1903e802ff", "1000/2"},
        {"811903e8", "an error occurred while processing a parsed value at position None: "
                     "invalid length 1, expected tuple struct HybridTimestamp with 2 elements"},
        {"83010203", "an error occurred while processing a parsed value at position None: "
                     "invalid length 3, expected tuple struct HybridTimestamp with 2 elements"},
    };
    for (const auto& c : cases) {
        const auto reader_input = test_support::hex_bytes({c.input});

        platform::cbor::Reader reader(reader_input);
        const auto stamp = platform::cbor::read<HybridTimestamp>(reader);
        EXPECT_EQ(stamp ? stamp->to_string() : stamp.error().message(), c.result) << c.input;
    }
}

} // namespace
} // namespace corvane::core
