// The board's drawing, on a real screen over a pseudo-terminal, read back through a terminal
// model.

#include "quillmesh/board.hpp"
#include "quillmesh/header.hpp"
#include "quillmesh/palette.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_model.hpp"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

using namespace quillmesh;
using test_support::TerminalModel;

// The pseudo-terminal and the model must share this size, or the model would place the screen's
// output in the wrong cells. The tests also spell out its edges: column 39 and row 9 are the last,
// 40 and 10 the first outside.
constexpr int width = 40;
constexpr int height = 10;
// Sorts between the peers' keys of a's and c's, which puts the participant in the middle of the
// header's list.
const std::string own_key(64, 'b');

// Runs a real screen on one end of a pseudo-terminal and feeds what it writes, read from the other
// end, into a terminal model that the tests inspect.
class BoardScreen : public ::testing::Test {
protected:
    void SetUp() override {
        winsize size{};
        size.ws_col = width;
        size.ws_row = height;
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        auto made = platform::terminal::Screen::create_on(slave_);
        ASSERT_TRUE(made);
        screen_ = std::move(*made);
        ASSERT_TRUE(screen_->init());
        auto opened = JsonLog::open(dir_.file("debug.log"));
        ASSERT_TRUE(opened);
        log_.emplace(std::move(*opened));
    }
    void TearDown() override {
        // The screen works on the slave descriptor, so it has to go before that is closed.
        screen_.reset();
        ::close(slave_);
        ::close(master_);
    }

    /// Reads the screen's writes until `done` holds.
    bool shows(const std::function<bool(const TerminalModel&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The model is checked before anything is read, so a condition that already holds returns
        // at once.
        while (!done(model_)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Waits at most 50 ms a round so that the deadline is looked at again. The master is
            // non-blocking: the inner loop drains it until a read finds nothing, where a blocking
            // read would hang past the deadline.
            pollfd watched{master_, POLLIN, 0};
            ::poll(&watched, 1, 50);
            std::array<char, 4096> buffer{};
            for (ssize_t got; (got = ::read(master_, buffer.data(), buffer.size())) > 0;)
                model_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
        return true;
    }

    void receive(const std::string& body) {
        draw_received_cell(*screen_, *log_, "aa", platform::as_bytes(body));
    }

    // Declared before the log, so it is destroyed after it and the log's file is closed by then.
    test_support::TempDir dir_;
    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<platform::terminal::Screen> screen_;
    std::optional<JsonLog> log_;
    TerminalModel model_{width, height};
};

TEST_F(BoardScreen, TheHeaderShowsNodeTopicAndTheOnlinePeersInKeyOrder) {
    // A fixed time keeps the peers' ages exact: the one heard ten seconds earlier counts as silent
    // and must be missing from the header, while the one with an empty name still shows.
    const WallClock::time_point now{std::chrono::seconds(100)};
    PeerTable peers({1, 2});
    peers.heard(std::string(64, 'a'), {"Ada", 3, 4}, now);
    peers.heard(std::string(64, 'c'), {"", 5, 46}, now);
    peers.heard(std::string(64, 'd'), {"Gone", 6, 6}, now - std::chrono::seconds(10));
    peers.mark_silent_offline(now);
    draw_header(*screen_, "n0de", "t0pic", {own_key, "Me", peers.own()}, peers.peers());
    const std::string expected_peers = "PEERS \u00B7 " + std::string(get_emoji(3)) + " \u25C6 " +
                                       std::string(get_emoji(1)) + " \u25C6 " +
                                       std::string(get_emoji(5)) + " \u25C6";
    ASSERT_TRUE(shows([&](const TerminalModel& m) { return m.row(2) == expected_peers; }))
        << model_.dump();
    EXPECT_EQ(model_.row(0), "SHARE \u00B7 n0de");
    EXPECT_EQ(model_.row(1), "TOPIC \u00B7 t0pic");
    EXPECT_TRUE(model_.cell(0, 0).dim);
    EXPECT_EQ(model_.cell(0, 1).foreground, 0xF5FFFAu);
    // Five cells to a peer from the ninth, each in its colour: Ada, the participant, then c.
    EXPECT_EQ(model_.cell(8, 2).text, get_emoji(3));
    // The diamond stands three cells after its emoji, which is two cells wide and followed by a
    // space: 8 + 3 = 11, 13 + 3 = 16, 18 + 3 = 21.
    EXPECT_EQ(model_.cell(11, 2).foreground, 0xE0FFFFu);
    EXPECT_EQ(model_.cell(13, 2).text, get_emoji(1));
    EXPECT_EQ(model_.cell(16, 2).foreground, 0xADD8E6u);
    EXPECT_EQ(model_.cell(21, 2).foreground, 0x7CFC00u);
    EXPECT_FALSE(model_.cell(21, 2).dim);
}

TEST_F(BoardScreen, ReceivedCellsOnTheScreenAreDrawnAndAllOthersLeaveItAsItWas) {
    // Coordinates must be checked at full width: -4294967291 would also become 5 in 32 bits, and
    // the twenty-digit number does not fit 64 bits. The last body has a valid position but a
    // string for its colour.
    for (const char* body : {
             R"({"x":-1,"y":5,"color_idx":3})",
             R"({"x":40,"y":5,"color_idx":3})",
             R"({"x":5,"y":10,"color_idx":3})",
             R"({"x":4294967301,"y":5,"color_idx":3})", // 5 once cut to 32 bits
             R"({"x":5,"y":-4294967291,"color_idx":3})",
             R"({"x":5,"y":99999999999999999999,"color_idx":3})",
             R"({"x":5,"y":5,"color_idx":"3"})",
         })
        receive(body);
    // The two accepted cells are the corners of the bottom row, so the checks must not cut off the
    // edges.
    receive(R"({"x":0,"y":9,"color_idx":3})");
    receive(R"({"x":39,"y":9,"color_idx":99})"); // a colour not in the table: the default
    // This cell was sent last, so waiting for it gives the refused ones before it time to show up
    // if they were drawn.
    ASSERT_TRUE(shows([](const TerminalModel& m) { return m.cell(39, 9).text == "\u2588"; }));
    EXPECT_EQ(model_.cell(0, 9).text, "\u2588");
    EXPECT_EQ(model_.cell(0, 9).foreground, 0xF08080u);
    // The default colour means that no foreground is set at all.
    EXPECT_FALSE(model_.cell(39, 9).foreground);
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(model_.row(row), "") << model_.dump();
}

TEST_F(BoardScreen, UndecodablePayloadsAreLoggedEscapedAndCut) {
    PeerTable peers({1, 1});
    // Not valid JSON, and long enough that the log has to cut it.
    const std::string huge(10000, '{');
    take_presence(peers, *log_, "cc", platform::as_bytes(huge), WallClock::now());
    // Valid JSON, but the field has the wrong type; it must be refused and logged just the same.
    take_presence(peers, *log_, "dd", platform::as_bytes(R"({"last_seen":"soon"})"),
                  WallClock::now());
    // As raw bytes this clears a terminal, so the log must hold it escaped.
    receive("\x1b[2J");
    // A payload that cannot be decoded adds no peer.
    EXPECT_TRUE(peers.peers().empty());
    // The log is still open here, so its entries must have reached the file by the time the calls
    // return.
    std::ifstream in(dir_.file("debug.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // Compared as text because the entry holds the key "msg" twice, and a parser that keeps one
    // value per key would lose the other.
    EXPECT_TRUE(lines[0].ends_with(R"("msg":"unmarshal failed","author":"cc","msg":")" +
                                   std::string(max_logged_payload, '{') + "\"}"))
        << lines[0].substr(0, 200);
    EXPECT_TRUE(lines[1].ends_with(R"("author":"dd","msg":"{\"last_seen\":\"soon\"}"})"));
    EXPECT_TRUE(lines[2].ends_with(R"("author":"aa","msg":"\u001b[2J"})")) << lines[2];
}

} // namespace
