#pragma once

#include "platform/terminal/cell.hpp"
#include "platform/terminal/style.hpp"

#include <optional>
#include <string>

namespace platform::terminal {

/// Turns cells into the bytes that draw them, sending only what changes the terminal's state:
/// no cursor move to where the cursor already is, no style that is already set. It remembers
/// that state from one batch of bytes to the next, so it must see every byte the terminal gets
/// between a `forget_state` and the next.
class OutputEncoder {
public:
    /// Draws `cell` at `column` and `row` (from 0) on a screen `screen_width` cells wide.
    void cell(int column, int row, const Cell& cell, int screen_width);
    /// Blanks the whole screen in the default style.
    void erase_all();
    /// Makes no assumption on the cursor or the style from now on: for bytes sent around it.
    void forget_state();

    bool empty() const { return bytes_.empty(); }
    /// The bytes so far; the encoder starts a new batch.
    std::string take();

private:
    struct Position {
        int column;
        int row;
        bool operator==(const Position&) const = default;
    };

    void move_to(Position position);
    void set_style(const Style& style);

    std::string bytes_;
    /// Unknown when absent: at the start, and after the last column, where terminals differ in
    /// whether the next character wraps.
    std::optional<Position> cursor_;
    std::optional<Style> style_;
};

} // namespace platform::terminal
