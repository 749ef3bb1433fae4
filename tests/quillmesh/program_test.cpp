// The board program as a person runs it: in a terminal of its own, inside a namespace whose
// network is loopback alone, read through a model of the terminal.

#include "quillmesh/defaults.hpp"
#include "quillmesh/palette.hpp"
#include "quillmesh/settings.hpp"
#include "support/pty_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_namespace.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using test_support::ExitStatus;
using test_support::PtyProgram;
using test_support::TerminalModel;

// The longest time given to each single wait, not to a whole test.
constexpr auto limit = 60s;
// The full block character, which a drawn cell must show.
const std::string block = "\u2588";

// Returns the whole file as text. A file that cannot be opened gives an empty string, so a search
// for expected text in it fails by itself.
std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares the four flag words of the terminal settings; control characters and line speeds are
// not compared.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag;
}

/// The screen is the user's own again: the alternate screen left, no mouse reports, the cursor
/// shown, the modes as they were.
void expect_given_back(const PtyProgram& board) {
    // Mode 1049 is the alternate screen. Below, 1000, 1002 and 1003 report clicks, drags and all
    // motion, 1006 selects the extended mouse encoding, and 25 is the visible cursor.
    EXPECT_FALSE(board.screen().mode(1049));
    for (const int mouse_mode : {1000, 1002, 1003, 1006})
        EXPECT_FALSE(board.screen().mode(mouse_mode)) << mouse_mode;
    EXPECT_TRUE(board.screen().mode(25));
    EXPECT_TRUE(same_modes(board.modes(), board.initial_modes()));
}

// Gives each run its own data directory, so no test touches the default one. Further options
// follow it.
std::vector<std::string> board_arguments(const std::string& dir,
                                         const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {QUILLMESH_PROGRAM, "-data", dir};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

// Help ends with status 0 and a bad option with status 2, and both print the usage text. These
// runs pass no data directory, because the program must stop before it needs one.
TEST(BoardProgram, HelpAndBadOptionsAnswerBeforeTheTerminalIsTouched) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string text;
    };
    const Case cases[] = {
        {{"-h"}, 0, "Connect to remote peer"},
        {{"-bogus"}, 2, "flag provided but not defined: -bogus"},
        {{"-data"}, 2, "flag needs an argument: -data"},
        {{"-new=perhaps"}, 2, "invalid boolean value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {QUILLMESH_PROGRAM};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        PtyProgram program(argv);
        EXPECT_EQ(program.wait_for_exit(limit), ExitStatus::exited(c.status)) << c.text;
        EXPECT_NE(program.output().find(c.text), std::string::npos) << program.output();
        EXPECT_NE(program.output().find("Data directory (default \".quillmesh\")"),
                  std::string::npos);
        // No control sequence may have been written at all, not even one that was undone later.
        EXPECT_EQ(program.output().find("\x1b["), std::string::npos) << c.text;
        EXPECT_TRUE(same_modes(program.modes(), program.initial_modes()));
    }
}

TEST(BoardProgram, ADamagedProfileEndsTheStartWithAReasonAndIsLeftUntouched) {
    // The rest of the test runs only if this call returns true. The tests here that start the
    // board itself, rather than stop at its options, all begin this way.
    if (!test_support::inside_namespace_with_loopback())
        return;
    test_support::TempDir dir;
    const auto path = dir.file("settings.json");
    // The JSON breaks off inside the key's string, with neither closing quote nor brace.
    const std::string damaged = R"({"name": "x", "skey": ")" + std::string(64, 'a');
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program starts.
    std::ofstream(path) << damaged;
    PtyProgram board(board_arguments(dir.path()));
    ASSERT_EQ(board.wait_for_exit(limit), ExitStatus::exited(1));
    EXPECT_EQ(read(path), damaged);
    expect_given_back(board);
    const auto& out = board.output();
    // Text written after the last "leave the alternate screen" sequence is what stays visible to
    // the user, so the reason must come there. If the sequence is missing, substr throws and the
    // test fails.
    const auto after_restore = out.substr(out.rfind("\x1b[?1049l"));
    EXPECT_NE(
        after_restore.find(
            "ERROR unable to retrieve settings err=unable to unmarshal fname=" + path + " err="),
        std::string::npos)
        << after_restore;
    const auto log = read(dir.file("debug.log"));
    EXPECT_NE(log.find(R"("level":"ERROR","msg":"unable to retrieve settings","err":"unable to )"
                       R"(unmarshal fname=)"),
              std::string::npos)
        << log;
    // The key in the damaged file is a run of the letter a; eight in a row in the log would mean
    // that part of it leaked through the parser's message.
    EXPECT_EQ(log.find("aaaaaaaa"), std::string::npos);
}

TEST(BoardProgram, ADamagedKeyFailsTheStartWithoutShowingAnyOfIt) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    test_support::TempDir dir;
    // The key has the right length, 63 digits and one letter, but "q" is not a hex digit. The file
    // is valid JSON, so the failure comes later than in the test before: when the signing key is
    // restored.
    const std::string key = std::string(63, '7') + "q";
    std::ofstream(dir.file("settings.json"))
        << R"({"color_idx":1,"emoji_idx":1,"skey":")" + key + "\"}";
    PtyProgram board(board_arguments(dir.path()));
    ASSERT_EQ(board.wait_for_exit(limit), ExitStatus::exited(1));
    expect_given_back(board);
    const auto& out = board.output();
    EXPECT_NE(out.find("ERROR unable to create node err=unable to restore signing key "
                       "err=ConversionError: InvalidHexEncoding: invalid hex encoding in string"),
              std::string::npos)
        << out;
    // Both places where the error is reported are searched. The reason may say that the encoding
    // is invalid, but must quote neither the offending character nor a run of the other digits.
    for (const auto& text : {out, read(dir.file("debug.log"))}) {
        EXPECT_EQ(text.find("'q'"), std::string::npos) << text;
        EXPECT_EQ(text.find("7777"), std::string::npos);
    }
}

TEST(BoardProgram, ABadNetworkAndRelayFailTheStartTogetherAndTheTerminalIsGivenBack) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    test_support::TempDir dir;
    // Both values are bad at once, and the message must name both failures instead of stopping at
    // the first.
    PtyProgram board(board_arguments(dir.path(), {"-network", "xyz", "-relay", "not a url"}));
    ASSERT_EQ(board.wait_for_exit(limit), ExitStatus::exited(1));
    expect_given_back(board);
    const auto& out = board.output();
    const auto after_restore = out.substr(out.rfind("\x1b[?1049l"));
    EXPECT_NE(after_restore.find("ERROR unable to create node err=unable to create node "
                                 "err=ConversionError: "),
              std::string::npos)
        << after_restore;
    // The newline in the searched text demands that the relay's failure starts a line of its own.
    EXPECT_NE(after_restore.find("\nRelayUrlParseError: Invalid: "), std::string::npos)
        << after_restore;
    // The profile is made before the node is, so it remains although the start failed.
    EXPECT_TRUE(std::filesystem::exists(dir.file("settings.json")));
}

TEST(BoardProgram, DrawsAClickShowsItsHeaderAndRedrawsFromItsStoreAfterARestart) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    test_support::TempDir dir;
    {
        PtyProgram board(board_arguments(dir.path()));
        // The diamond in the peers row is the sign that the board is up. Waiting for it comes
        // before the settings file is read and before any click is sent.
        ASSERT_TRUE(board.wait_until(
            [](const TerminalModel& s) { return s.row(2).find("\u25C6") != std::string::npos; },
            limit))
            << board.screen().dump();
        // Key, colour and emoji are chosen at random on the first start, so the expected screen is
        // built from what the program saved.
        const auto settings = nlohmann::json::parse(read(dir.file("settings.json")));
        const std::string vkey = settings["vkey"];
        const std::int64_t color = settings["color_idx"];
        const std::int64_t emoji = settings["emoji_idx"];
        EXPECT_EQ(board.screen().row(0), "SHARE \u00B7 " + vkey);
        EXPECT_EQ(board.screen().row(1), "TOPIC \u00B7 " + quillmesh::default_topic_hex());
        EXPECT_EQ(board.screen().row(2),
                  "PEERS \u00B7 " + std::string(quillmesh::get_emoji(emoji)) + " \u25C6");

        board.click(10, 12);
        board.click(70, 20);
        // Both cells must be drawn in the same snapshot. Clicks are handled by another process, so
        // the screen is polled for them instead of being checked once.
        const auto drawn = [](const TerminalModel& s) {
            return s.cell(10, 12).text == block && s.cell(70, 20).text == block;
        };
        ASSERT_TRUE(board.wait_until(drawn, limit)) << board.screen().dump();
        // Dereferencing is sound because a first start draws the colour index from inside the
        // table.
        const auto rgb = *quillmesh::get_color(color);
        // The model gives a colour as one number, 0xRRGGBB: red 0x7C, green 0xFC and blue 0x00
        // make 0x7CFC00.
        EXPECT_EQ(board.screen().cell(10, 12).foreground,
                  static_cast<unsigned>(rgb.red << 16 | rgb.green << 8 | rgb.blue));
        // Motion with no button held draws nothing.
        board.move_to(30, 15);
        board.type("\x03");
        EXPECT_EQ(board.wait_for_exit(limit), ExitStatus::exited(0));
        expect_given_back(board);
        EXPECT_EQ(board.screen().cell(30, 15).text, " ");
    }
    // A second run on the same directory. Nothing is clicked this time, so the two blocks can only
    // come from what the first run stored.
    PtyProgram board(board_arguments(dir.path()));
    EXPECT_TRUE(board.wait_until(
        [](const TerminalModel& s) {
            return s.cell(10, 12).text == block && s.cell(70, 20).text == block;
        },
        limit))
        << board.screen().dump();
    board.send_signal(SIGTERM);
    // The parent must see a death by signal, not an ordinary exit code, and yet find the terminal
    // restored.
    EXPECT_EQ(board.wait_for_exit(limit), ExitStatus::killed_by(SIGTERM));
    expect_given_back(board);
}

// Typed, Ctrl+C is a key in raw mode and ends the board with status 0. Sent by another process,
// SIGINT ends it by the signal once the terminal is back, as SIGTERM does, so that whoever waits
// for it learns it was interrupted.
TEST(BoardProgram, SigintFromAnotherProcessEndsItByThatSignalWithTheTerminalGivenBack) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    test_support::TempDir dir;
    PtyProgram board(board_arguments(dir.path()));
    // Sending the signal only once the board is drawn makes sure that there is a changed terminal
    // to give back.
    ASSERT_TRUE(board.wait_until(
        [](const TerminalModel& s) { return s.row(2).find("\u25C6") != std::string::npos; }, limit))
        << board.screen().dump();
    board.send_signal(SIGINT);
    EXPECT_EQ(board.wait_for_exit(limit), ExitStatus::killed_by(SIGINT));
    expect_given_back(board);
}

TEST(BoardProgram, ADataDirectoryNamedLikeAUrlHoldsTheDatabaseFileItself) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    test_support::TempDir dir;
    // The name has a scheme-like prefix, a query and a fragment. Read as a database URL it could
    // mean a database in memory or a shorter path; the files checked below show that it is used
    // literally.
    const auto odd = dir.file("sqlite:board?mode=memory#x");
    PtyProgram board(board_arguments(odd));
    ASSERT_TRUE(board.wait_until(
        [](const TerminalModel& s) { return s.row(2).find("\u25C6") != std::string::npos; }, limit))
        << board.screen().dump();
    board.type("\x03");
    EXPECT_EQ(board.wait_for_exit(limit), ExitStatus::exited(0));
    EXPECT_TRUE(std::filesystem::exists(odd + "/quillmesh.db"));
    EXPECT_TRUE(std::filesystem::exists(odd + "/debug.log"));
    // The directory did not exist before, so its mode 0700 is the program's own choice: no access
    // for group or others.
    EXPECT_EQ(std::filesystem::status(odd).permissions(), std::filesystem::perms::owner_all);
}

} // namespace
