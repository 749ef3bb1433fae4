#include "platform/terminal/cell_grid.hpp"

#include "platform/terminal/grapheme.hpp"

#include <algorithm>
#include <utility>

namespace platform::terminal {

namespace {

Size valid(Size size) {
    return {std::max(size.width, 0), std::max(size.height, 0)};
}

std::size_t cell_count(Size size) {
    return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

/// The right half of a wide cell: never drawn by itself, and never equal to a cell that is.
Cell right_half(const Style& style) {
    return {"", style, 0};
}

} // namespace

CellGrid::CellGrid(Size size)
    : size_(valid(size)), drawn_(cell_count(size_)), shown_(cell_count(size_)),
      row_changed_(static_cast<std::size_t>(size_.height)) {}

void CellGrid::put(int column, int row, std::string_view text, const Style& style) {
    if (row < 0 || row >= size_.height || column >= size_.width)
        return;
    for (auto& grapheme : split_graphemes(text)) {
        if (column >= size_.width)
            return;
        const int start = column;
        column += grapheme.width;
        if (start < 0)
            continue;
        if (grapheme.width == 2 && start + 1 >= size_.width) {
            set(start, row, Cell{" ", style, 1});
            return;
        }
        if (grapheme.width == 2) {
            Cell cell{std::move(grapheme.text), style, 2};
            if (drawn(start, row) == cell && drawn(start + 1, row) == right_half(style))
                continue;
            // Both halves are freed of what they held before either is written, so that the
            // right half of this very grapheme, drawn there before, cannot blank the new left.
            split_wide_at(start, row);
            split_wide_at(start + 1, row);
            assign(start, row, std::move(cell));
            assign(start + 1, row, right_half(style));
        } else {
            set(start, row, Cell{std::move(grapheme.text), style, 1});
        }
    }
}

void CellGrid::clear() {
    for (int row = 0; row < size_.height; ++row) {
        for (int column = 0; column < size_.width; ++column)
            set(column, row, Cell{});
    }
}

void CellGrid::resize(Size size) {
    CellGrid resized(size);
    const int width = std::min(resized.size_.width, size_.width);
    for (int row = 0; row < std::min(resized.size_.height, size_.height); ++row) {
        for (int column = 0; column < width; ++column) {
            Cell& cell = drawn(column, row);
            // A wide cell whose right half is cut off becomes a blank.
            if (cell.width == 2 && column + 1 >= width)
                cell = Cell{" ", cell.style, 1};
            resized.drawn(column, row) = std::move(cell);
        }
    }
    *this = std::move(resized);
    redraw_all();
}

void CellGrid::redraw_all() {
    std::fill(shown_.begin(), shown_.end(), Cell{});
    std::fill(row_changed_.begin(), row_changed_.end(), true);
    erase_first_ = true;
    changed_ = true;
}

void CellGrid::render(OutputEncoder& encoder) {
    if (erase_first_)
        encoder.erase_all();
    erase_first_ = false;
    for (int row = 0; row < size_.height; ++row) {
        if (!row_changed_[static_cast<std::size_t>(row)])
            continue;
        row_changed_[static_cast<std::size_t>(row)] = false;
        for (int column = 0; column < size_.width; ++column) {
            const Cell& cell = drawn_[index(column, row)];
            Cell& shown = shown_[index(column, row)];
            if (cell == shown)
                continue;
            // A right half is drawn by its left half, which changed with it.
            if (cell.width != 0)
                encoder.cell(column, row, cell, size_.width);
            shown = cell;
        }
    }
    changed_ = false;
}

/// Keeps every wide cell whole: a cell written over either half of one blanks the other half,
/// as the terminal itself does.
void CellGrid::set(int column, int row, Cell cell) {
    split_wide_at(column, row);
    assign(column, row, std::move(cell));
}

void CellGrid::assign(int column, int row, Cell cell) {
    Cell& target = drawn(column, row);
    if (target == cell)
        return;
    target = std::move(cell);
    row_changed_[static_cast<std::size_t>(row)] = true;
    changed_ = true;
}

void CellGrid::split_wide_at(int column, int row) {
    const Cell& target = drawn(column, row);
    int other = -1;
    if (target.width == 0 && column > 0)
        other = column - 1;
    else if (target.width == 2 && column + 1 < size_.width)
        other = column + 1;
    if (other < 0)
        return;
    Cell& half = drawn(other, row);
    half = Cell{" ", half.style, 1};
    row_changed_[static_cast<std::size_t>(row)] = true;
    changed_ = true;
}

} // namespace platform::terminal
