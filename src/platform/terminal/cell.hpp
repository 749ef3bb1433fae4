#pragma once

#include "platform/terminal/style.hpp"

#include <cstdint>
#include <string>

namespace platform::terminal {

/// One cell of the screen. A wide grapheme takes two: its own, of width 2, and the one to its
/// right, of width 0 and no text, which the terminal covers when it draws the first.
struct Cell {
    std::string text = " ";
    Style style;
    std::uint8_t width = 1;

    bool operator==(const Cell&) const = default;
};

} // namespace platform::terminal
