/*
 * Feeds raw terminal bytes to the input decoder and compares the key and mouse events that come
 * out. Bytes go in with `push`, and `next` is called until it has no more to give; an unfinished
 * sequence stays in the decoder for the next push. A lone escape could be the start of a sequence,
 * so it is held until `settle` ends the wait.
 */
#include "platform/terminal/input_decoder.hpp"

#include <gtest/gtest.h>

namespace platform::terminal {
namespace {

// Takes the decoder by reference because what it holds has to carry over to the next call.
std::vector<Event> decode(InputDecoder& decoder, std::string_view bytes) {
    decoder.push(bytes);
    std::vector<Event> events;
    while (auto event = decoder.next())
        events.push_back(*event);
    return events;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<Event> events;
};

// The flags stand in the order shift, alt, ctrl.
constexpr Modifiers shift{true, false, false};
constexpr Modifiers alt{false, true, false};
constexpr Modifiers ctrl{false, false, true};

TEST(InputDecoder, DecodesKeys) {
    // A control byte plus 64 gives the letter's code: 0x03 gives 67, which is `C`. Typed letters
    // arrive as `rune` events, so the two stay apart. In modified named keys the second parameter
    // is one more than the sum of shift 1, alt 2 and ctrl 4: in `1;5A`, 5 - 1 = 4 means ctrl.
    const std::vector<Case> cases = {
        {"Ctrl+C, Ctrl+E, Ctrl+S under the letters' codes",
         "\x03\x05\x13",
         {KeyEvent{KeyCode(67)}, KeyEvent{KeyCode(69)}, KeyEvent{KeyCode(83)}}},
        {"letters as text, never as those codes",
         "cC",
         {KeyEvent{KeyCode::rune, U'c'}, KeyEvent{KeyCode::rune, U'C'}}},
        {"UTF-8 text",
         "\u00e9\U0001F98D",
         {KeyEvent{KeyCode::rune, U'\u00e9'}, KeyEvent{KeyCode::rune, U'\U0001F98D'}}},
        {"Alt with a letter",
         "\x1b"
         "a",
         {KeyEvent{KeyCode::rune, U'a', alt}}},
        {"named keys",
         "\r\t\x7f\x08\x1b[3~\x1b[A\x1bOB\x1b[H\x1b[6~",
         {KeyEvent{KeyCode::enter}, KeyEvent{KeyCode::tab}, KeyEvent{KeyCode::backspace},
          KeyEvent{KeyCode::backspace}, KeyEvent{KeyCode::delete_key}, KeyEvent{KeyCode::up},
          KeyEvent{KeyCode::down}, KeyEvent{KeyCode::home}, KeyEvent{KeyCode::page_down}}},
        {"Ctrl+Space is no letter", std::string("\0", 1), {KeyEvent{KeyCode::rune, U' ', ctrl}}},
        {"keys it has no name for are dropped", "\x1bOP\x1b[99z", {}},
        {"a malformed mouse report is dropped", "\x1b[<0;5;3E", {}},
        {"modified named keys",
         "\x1b[1;5A\x1b[3;2~\x1b[Z",
         {KeyEvent{KeyCode::up, 0, ctrl}, KeyEvent{KeyCode::delete_key, 0, shift},
          KeyEvent{KeyCode::tab, 0, shift}}},
    };
    for (const auto& c : cases) {
        // A new decoder for each case, so that nothing held from one reaches the next.
        InputDecoder decoder;
        EXPECT_EQ(decode(decoder, c.bytes), c.events) << c.what;
    }
}

TEST(InputDecoder, DecodesSgrMouseReports) {
    using enum MouseButtons;
    // Reports count columns and rows from 1 and events from 0, so `35;7;8` lands on 6, 7. The
    // first number adds up the button, 4 for shift, 16 for ctrl, 32 for motion and 64 for the
    // wheel; 35 is motion plus 3, no button. A final `m` in place of `M` is a release.
    const std::vector<Case> cases = {
        {"press, drag, release of the primary button",
         "\x1b[<0;1;1M\x1b[<32;2;1M\x1b[<0;2;1m",
         {MouseEvent{0, 0, primary}, MouseEvent{1, 0, primary}, MouseEvent{1, 0, none}}},
        {"motion with no button", "\x1b[<35;7;8M", {MouseEvent{6, 7, none}}},
        {"the other buttons and the wheel",
         "\x1b[<1;1;1M\x1b[<2;1;1M\x1b[<64;1;1M\x1b[<65;1;1M",
         {MouseEvent{0, 0, middle}, MouseEvent{0, 0, secondary}, MouseEvent{0, 0, wheel_up},
          MouseEvent{0, 0, wheel_down}}},
        {"modifiers",
         "\x1b[<4;3;4M\x1b[<16;3;4M",
         {MouseEvent{2, 3, primary, shift}, MouseEvent{2, 3, primary, ctrl}}},
        {"coordinates past 223", "\x1b[<0;300;1000M", {MouseEvent{299, 999, primary}}},
    };
    for (const auto& c : cases) {
        InputDecoder decoder;
        EXPECT_EQ(decode(decoder, c.bytes), c.events) << c.what;
    }
}

TEST(InputDecoder, JoinsSequencesCutAnywhere) {
    const std::string bytes = "\x1b[<32;120;45Mx\U0001F98D";
    const std::vector<Event> whole = {MouseEvent{119, 44, MouseButtons::primary},
                                      KeyEvent{KeyCode::rune, U'x'},
                                      KeyEvent{KeyCode::rune, U'\U0001F98D'}};
    InputDecoder decoder;
    std::vector<Event> events;
    // One byte at a time cuts the input at each possible place, also within the four bytes of the
    // emoji.
    for (const char byte : bytes) {
        for (auto& event : decode(decoder, std::string_view(&byte, 1)))
            events.push_back(event);
    }
    EXPECT_EQ(events, whole);
    EXPECT_FALSE(decoder.holding());
}

TEST(InputDecoder, TakesALoneEscapeOnceTheWaitIsOver) {
    InputDecoder decoder;
    EXPECT_TRUE(decode(decoder, "\x1b").empty());
    EXPECT_TRUE(decoder.holding());
    EXPECT_GT(InputDecoder::ambiguity_wait.count(), 0);
    // The wait is ended by hand, so the test need not sleep; the held escape then becomes a key
    // press.
    decoder.settle();
    EXPECT_EQ(decoder.next(), (Event{KeyEvent{KeyCode::escape}}));
    EXPECT_FALSE(decoder.holding());
}

TEST(InputDecoder, SurvivesFloodsAndGarbage) {
    InputDecoder decoder;
    // A report short of a field and a sequence cut by a control, pushed in pieces: what is
    // garbage goes, the keys around it stay.
    const std::string garbled = "\x1b\x1b[<1;3M\x1b[\x03*A";
    std::vector<Event> events;
    // The 13 bytes go in as 6, 6 and 1, so the first cut falls inside the mouse report. The first
    // escape is a key because another follows it, and the report with two fields is dropped. The
    // control byte ends `\x1b[` yet still counts as Ctrl+C, which leaves `*` and `A` as plain
    // text.
    for (std::size_t at = 0; at < garbled.size(); at += 6) {
        for (auto& event : decode(decoder, std::string_view(garbled).substr(at, 6)))
            events.push_back(event);
    }
    EXPECT_EQ(events,
              (std::vector<Event>{KeyEvent{KeyCode::escape}, KeyEvent{ctrl_key('C')},
                                  KeyEvent{KeyCode::rune, U'*'}, KeyEvent{KeyCode::rune, U'A'}}));
    // An unending sequence longer than any buffer, then a key: the key still comes through.
    const std::string flood = "\x1b[" + std::string(100'000, '1');
    decode(decoder, flood);
    decode(decoder, std::string(50'000, '\xff'));
    // Only the last event is compared, as the garbage before it may yield events of its own.
    EXPECT_EQ(decode(decoder, "\x1b[<0;1;1M").back(),
              (Event{MouseEvent{0, 0, MouseButtons::primary}}));
}

} // namespace
} // namespace platform::terminal
