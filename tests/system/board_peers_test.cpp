// Two boards on one local network: they find each other, see each other's cells and presence,
// and notice when one leaves.

#include "support/pty_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_network.hpp"

#include <gtest/gtest.h>

namespace {

using namespace test_support;
using namespace std::chrono_literals;

// Bounds that only keep a broken run from hanging; a loaded machine stays well within them.
constexpr milliseconds patience = 60s;
const std::string block = "\u2588";
const std::string diamond = "\u25C6";

std::size_t diamonds(const TerminalModel& screen) {
    const auto row = screen.row(2);
    std::size_t count = 0;
    for (auto at = row.find(diamond); at != std::string::npos; at = row.find(diamond, at + 1))
        ++count;
    return count;
}

/// Waits until `done` holds of `board`'s screen, moving the pointer now and then: the board
/// redraws its header only when some event wakes it.
bool wait_waking(PtyProgram& board, const std::function<bool(const TerminalModel&)>& done,
                 milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int column = 0;; column = (column + 1) % 40) {
        board.move_to(column, 23);
        if (board.wait_until(done, 250ms))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
}

struct TwoBoards {
    TestNetwork network;
    TempDir left_dir;
    TempDir right_dir;
    std::unique_ptr<PtyProgram> left;
    std::unique_ptr<PtyProgram> right;

    TwoBoards() {
        Segment& segment = network.add_segment();
        Host& left_host = network.add_host("left", segment, {.ipv4 = "10.77.0.1/24"});
        Host& right_host = network.add_host("right", segment, {.ipv4 = "10.77.0.2/24"});
        left = start(left_host, left_dir);
        right = start(right_host, right_dir);
    }

    static std::unique_ptr<PtyProgram> start(Host& host, const TempDir& dir) {
        return std::make_unique<PtyProgram>(
            std::vector<std::string>{QUILLMESH_PROGRAM, "-data", dir.path().string()},
            PtyLaunch{.network_namespace = host.network_namespace()});
    }
};

TEST(BoardPeers, SeeEachOthersCellsAndPresenceAndNoticeOneLeaving) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    TwoBoards boards;
    auto& left = *boards.left;
    auto& right = *boards.right;
    const auto both_online = [](const TerminalModel& s) { return diamonds(s) == 2; };
    ASSERT_TRUE(wait_waking(left, both_online, patience)) << left.screen().dump();
    ASSERT_TRUE(wait_waking(right, both_online, patience)) << right.screen().dump();

    // Cells outside the other's screen, one far outside, then one on it.
    left.click(-1, 30);
    left.type("\x1b[<0;2147483647;5M\x1b[<0;5;2147483647M\x1b[<0;0;0M");
    left.click(20, 10);
    right.click(30, 15);
    ASSERT_TRUE(right.wait_until(
        [](const TerminalModel& s) { return s.cell(20, 10).text == block; }, patience))
        << right.screen().dump();
    ASSERT_TRUE(left.wait_until([](const TerminalModel& s) { return s.cell(30, 15).text == block; },
                                patience))
        << left.screen().dump();
    EXPECT_EQ(right.screen().cell(20, 10).foreground, left.screen().cell(20, 10).foreground);

    left.type("\x03");
    EXPECT_EQ(left.wait_for_exit(patience), ExitStatus::exited(0));
    EXPECT_TRUE(wait_waking(
        right, [](const TerminalModel& s) { return diamonds(s) == 1; }, patience))
        << right.screen().dump();
    // Only the cells that were on the screen were drawn: the row and column the far ones would
    // wrap to are blank.
    for (int column = 0; column < 80; ++column)
        if (column != 20)
            EXPECT_EQ(right.screen().cell(column, 10).text, " ") << column;
    right.type("\x03");
    EXPECT_EQ(right.wait_for_exit(patience), ExitStatus::exited(0));
}

} // namespace
