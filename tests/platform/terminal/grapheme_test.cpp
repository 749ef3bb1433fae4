/*
 * Checks how text is split into grapheme clusters and how many terminal columns each takes.
 * Controls, ill-formed bytes and marks with no letter to join must each become a replacement
 * character one column wide.
 */
#include "platform/terminal/grapheme.hpp"

#include <gtest/gtest.h>

namespace platform::terminal {
namespace {

struct Case {
    const char* what;
    std::string text;
    std::vector<Grapheme> graphemes;
};

// The replacement character U+FFFD in UTF-8.
const std::string fffd = "\xEF\xBF\xBD";

TEST(Grapheme, SplitsIntoCellsOfTheWidthsTerminalsDraw) {
    // The text `\x1b[2J\n` gives five cells: the escape and the newline are replaced and `[2J`
    // stays as plain characters, so the sequence does not reach the terminal whole. In `a\xff\xc3`
    // the stray byte and the cut-off sequence are replaced separately, giving three cells.
    const std::vector<Case> cases = {
        {"ascii", "ab", {{"a", 1}, {"b", 1}}},
        {"block and diamond are narrow", "\u2588\u25C6", {{"\u2588", 1}, {"\u25C6", 1}}},
        {"accent joins its letter", "e\u0301x", {{"e\u0301", 1}, {"x", 1}}},
        {"emoji is wide", "\U0001F98D", {{"\U0001F98D", 2}}},
        {"joined emoji is one wide cell",
         "\U0001F415\u200D\U0001F9BA ",
         {{"\U0001F415\u200D\U0001F9BA", 2}, {" ", 1}}},
        {"joined emoji ending in a narrow pictograph",
         "\U0001F43B\u200D\u2744\uFE0F",
         {{"\U0001F43B\u200D\u2744\uFE0F", 2}}},
        {"emoji form of a narrow pictograph", "\u2744\uFE0F", {{"\u2744\uFE0F", 2}}},
        {"east asian wide", "\u4E2D", {{"\u4E2D", 2}}},
        {"flag", "\U0001F1E9\U0001F1EA", {{"\U0001F1E9\U0001F1EA", 2}}},
        {"escape and newline", "\x1b[2J\n", {{fffd, 1}, {"[", 1}, {"2", 1}, {"J", 1}, {fffd, 1}}},
        {"C1 control", "\u009B", {{fffd, 1}}},
        {"ill-formed UTF-8", "a\xff\xc3", {{"a", 1}, {fffd, 1}, {fffd, 1}}},
        {"lone mark and bidi override", "\u0301\u202E", {{fffd, 1}, {fffd, 1}}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_graphemes(c.text), c.graphemes) << c.what;
}

} // namespace
} // namespace platform::terminal
