#include "platform/terminal/screen.hpp"
#include "platform/terminal/sequences.hpp"
#include "pseudo_terminal.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace platform::terminal {
namespace {

bool raw(const termios& modes) {
    return (modes.c_lflag & (ISIG | ICANON | ECHO)) == 0 && (modes.c_iflag & IXON) == 0;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

struct ScreenTest : ::testing::Test {
    PseudoTerminal pty;
    termios before = pty.modes();
    std::unique_ptr<Screen> screen = [this] {
        auto made = Screen::create_on(pty.terminal());
        EXPECT_TRUE(made) << made.error().message();
        return std::move(*made);
    }();

    void SetUp() override {
        ASSERT_TRUE(screen->init());
        ASSERT_TRUE(pty.read_until(sequence::enter));
        pty.take();
    }
};

TEST(Screen, RefusesWhatIsNoTerminal) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const auto made = Screen::create_on(pipe_ends[0]);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message(), fmt::format("descriptor {} is not a terminal", pipe_ends[0]));
}

TEST_F(ScreenTest, TakesTheTerminalAndGivesItBackAsItWas) {
    EXPECT_TRUE(raw(pty.modes()));
    EXPECT_EQ(screen->size(), (Size{40, 10}));
    EXPECT_FALSE(Screen::create_on(pty.terminal()).value()->init()) << "taken twice";
    screen->enable_mouse();
    ASSERT_TRUE(pty.read_until(sequence::mouse_on));
    screen->restore();
    ASSERT_TRUE(pty.read_until(sequence::give_back));
    EXPECT_TRUE(same_modes(pty.modes(), before));
    // Nothing drawn after that reaches the user's screen.
    screen->put(0, 0, "late", {});
    screen->show();
    screen.reset();
    EXPECT_FALSE(pty.read_until("late", std::chrono::milliseconds(100)));
}

TEST_F(ScreenTest, ShowsCellsDrawnFromManyThreadsInFewWrites) {
    // Four threads draw a full row each, cell by cell, showing after every cell.
    const Style green{Rgb::from_hex(0x00FF00), false};
    std::vector<std::thread> drawers;
    for (int row = 0; row < 4; ++row) {
        drawers.emplace_back([this, row, green] {
            for (int round = 0; round < 50; ++round) {
                for (int column = 0; column < 40; ++column) {
                    screen->put(column, row, round % 2 == 0 ? "\u2588" : "#", green);
                    screen->show();
                }
            }
        });
    }
    for (auto& drawer : drawers)
        drawer.join();
    screen->put(0, 9, "done \U0001F415\u200D\U0001F9BA", {std::nullopt, true});
    screen->show();
    ASSERT_TRUE(pty.read_until("\x1b[10;1H\x1b[0;2mdone \U0001F415\u200D\U0001F9BA"));
    const std::string written = pty.take();
    // Written one by one, the 8,000 cells would have taken 16 kB of glyphs alone; together they
    // take a few hundred bytes for every write.
    EXPECT_NE(written.find('#'), std::string::npos);
    EXPECT_LT(written.size(), 16'000u);
}

TEST_F(ScreenTest, ReportsKeysMouseAndResizes) {
    pty.type("\x03\x1b[<0;5;3M\x1b");
    EXPECT_EQ(screen->next_event(), (Event{KeyEvent{ctrl_key('c')}}));
    EXPECT_EQ(screen->next_event(), (Event{MouseEvent{4, 2, MouseButtons::primary}}));
    // A lone escape comes once no sequence follows it.
    EXPECT_EQ(screen->next_event(), (Event{KeyEvent{KeyCode::escape}}));

    screen->put(0, 0, "kept", {});
    screen->show();
    ASSERT_TRUE(pty.read_until("kept"));
    pty.take();
    // The terminal here is no controlling one, so the test sends the resize signal itself.
    pty.resize(20, 5);
    std::raise(SIGWINCH);
    EXPECT_EQ(screen->next_event(), (Event{ResizeEvent{{20, 5}}}));
    EXPECT_EQ(screen->size(), (Size{20, 5}));
    EXPECT_TRUE(pty.read_until("\x1b[2J\x1b[1;1Hkept"));
}

} // namespace
} // namespace platform::terminal
