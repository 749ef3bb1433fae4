/*
 * Appends moves, styles and text to one byte buffer, leaving out a move or style equal to the
 * remembered one. A cell goes through move_to, then set_style, then its text; take empties the
 * buffer but keeps the remembered state.
 */
#include "platform/terminal/output_encoder.hpp"

#include <fmt/format.h>
#include <iterator>

namespace platform::terminal {

void OutputEncoder::cell(int column, int row, const Cell& cell, int screen_width) {
    move_to({column, row});
    set_style(cell.style);
    bytes_ += cell.text;
    const int next = column + cell.width;
    // On an 80-column screen a two-cell character at column 78 gives next = 80, so the position is
    // dropped and the next cell sends a full move.
    if (next < screen_width)
        cursor_ = Position{next, row};
    else
        cursor_.reset();
}

void OutputEncoder::erase_all() {
    set_style(Style{});
    bytes_ += "\x1b[2J";
}

void OutputEncoder::forget_state() {
    cursor_.reset();
    style_.reset();
}

std::string OutputEncoder::take() {
    std::string taken;
    taken.swap(bytes_);
    return taken;
}

void OutputEncoder::move_to(Position position) {
    if (cursor_ == position)
        return;
    // Sequences count from 1, row first: column 4, row 2 becomes ESC[3;5H.
    fmt::format_to(std::back_inserter(bytes_), "\x1b[{};{}H", position.row + 1,
                   position.column + 1);
    cursor_ = position;
}

/// A style is set whole from the reset state: one sequence however many attributes change.
void OutputEncoder::set_style(const Style& style) {
    if (style_ == style)
        return;
    bytes_ += "\x1b[0";
    if (style.dim)
        bytes_ += ";2";
    if (style.foreground) {
        const Rgb& rgb = *style.foreground;
        fmt::format_to(std::back_inserter(bytes_), ";38;2;{};{};{}", rgb.red, rgb.green, rgb.blue);
    }
    bytes_ += 'm';
    style_ = style;
}

} // namespace platform::terminal
