#include "platform/terminal/flush_pacer.hpp"

#include <gtest/gtest.h>

namespace platform::terminal {
namespace {

using Clock = FlushPacer::Clock;
using std::chrono::microseconds;

TEST(FlushPacer, ALoneChangeGoesOutOnceDrawingPauses) {
    FlushPacer pacer;
    EXPECT_FALSE(pacer.due());
    const Clock::time_point start{};
    pacer.changed(start);
    EXPECT_EQ(pacer.due(), start + FlushPacer::settle);
    pacer.written();
    EXPECT_FALSE(pacer.due());
}

TEST(FlushPacer, AStreamOfChangesGoesOutTogetherAfterTheLongestWait) {
    FlushPacer pacer;
    const Clock::time_point start{};
    // A replay drawing a cell every 10 us: the write waits for it to pause, but no longer than
    // the longest wait, so thousands of cells make a handful of writes.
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
    // At 8, 16, ..., 72 ms.
    EXPECT_EQ(writes, 9);
}

} // namespace
} // namespace platform::terminal
