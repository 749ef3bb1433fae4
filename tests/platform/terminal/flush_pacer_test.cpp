#include "platform/terminal/flush_pacer.hpp"

#include <gtest/gtest.h>

namespace platform::terminal {
namespace {

using Clock = FlushPacer::Clock;
using std::chrono::microseconds;

TEST(FlushPacer, AChangeAfterAQuietMomentGoesOutAtOnce) {
    FlushPacer pacer;
    EXPECT_FALSE(pacer.due());
    const Clock::time_point start{};
    pacer.changed(start);
    EXPECT_EQ(pacer.due(), start);
    pacer.written();
    EXPECT_FALSE(pacer.due());
    // Quiet for exactly the settle time: the next change goes out at once too, and so do the
    // ones drawn before it is written.
    const auto later = start + FlushPacer::settle;
    pacer.changed(later);
    pacer.changed(later + microseconds(5));
    EXPECT_EQ(pacer.due(), later);
}

TEST(FlushPacer, AChangeCloseAfterAnotherWaitsForDrawingToPause) {
    FlushPacer pacer;
    const Clock::time_point start{};
    pacer.changed(start);
    pacer.written();
    const auto next = start + FlushPacer::settle - microseconds(1);
    pacer.changed(next);
    EXPECT_EQ(pacer.due(), next + FlushPacer::settle);
    pacer.changed(next + microseconds(20));
    EXPECT_EQ(pacer.due(), next + microseconds(20) + FlushPacer::settle);
}

TEST(FlushPacer, AStreamOfChangesGoesOutTogetherAfterTheLongestWait) {
    FlushPacer pacer;
    const Clock::time_point start{};
    // A replay drawing a cell every 10 us: the first cell goes out at once; after it the write
    // waits for drawing to pause, but no longer than the longest wait, so thousands of cells
    // make a handful of writes.
    int writes = 0;
    const auto step = microseconds(10);
    for (Clock::time_point now = start; now < start + std::chrono::milliseconds(80); now += step) {
        if (pacer.due() && *pacer.due() <= now) {
            ++writes;
            pacer.written();
        }
        pacer.changed(now);
        EXPECT_LE(*pacer.due(), now + FlushPacer::settle);
    }
    // At 10 us, then at 8.01, 16.01, ..., 72.01 ms.
    EXPECT_EQ(writes, 10);
}

} // namespace
} // namespace platform::terminal
