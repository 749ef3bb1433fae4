#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::terminal {

/// What one cell or two of a terminal show: a cluster of characters a reader sees as one, such
/// as a letter with its accents or an emoji joined from several.
struct Grapheme {
    std::string text;
    /// 1, or 2 for a wide character or an emoji drawn in colour.
    int width = 1;

    bool operator==(const Grapheme&) const = default;
};

/// Splits UTF-8 `text` into the graphemes a terminal draws. Nothing the terminal would take as a
/// command or draw in an unforeseen width passes: control and format characters, a mark with no
/// character to sit on, unassigned code points and ill-formed UTF-8 each become U+FFFD.
std::vector<Grapheme> split_graphemes(std::string_view text);

} // namespace platform::terminal
