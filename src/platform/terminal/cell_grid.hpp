#pragma once

#include "platform/terminal/cell.hpp"
#include "platform/terminal/events.hpp"
#include "platform/terminal/output_encoder.hpp"
#include "platform/terminal/style.hpp"

#include <string_view>
#include <vector>

namespace platform::terminal {

/// The cells of a screen as they are drawn and as the terminal last showed them, so that only
/// what changed in between is sent. A plain object: the screen guards it with its lock.
class CellGrid {
public:
    explicit CellGrid(Size size);

    Size size() const { return size_; }

    /// Draws `text` from `column` rightwards in `row`. Graphemes that fall outside the grid are
    /// left out; a wide one that the right edge would cut shows as a blank.
    void put(int column, int row, std::string_view text, const Style& style);
    /// Blanks every cell in the default style.
    void clear();
    /// Takes a new size, keeping what fits, and sends everything at the next render, as the
    /// terminal's own content is unknown after a resize.
    void resize(Size size);
    /// Sends everything at the next render, onto a screen the render first blanks.
    void redraw_all();

    /// Whether some cell differs from what the terminal shows.
    bool changed() const { return changed_; }
    /// Hands every change to `encoder`, row by row, and counts it as shown.
    void render(OutputEncoder& encoder);

private:
    Cell& drawn(int column, int row) { return drawn_[index(column, row)]; }
    std::size_t index(int column, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(size_.width) +
               static_cast<std::size_t>(column);
    }
    void set(int column, int row, Cell cell);
    void assign(int column, int row, Cell cell);
    void split_wide_at(int column, int row);

    Size size_;
    /// What has been drawn, and what the terminal shows. Both hold width * height cells.
    std::vector<Cell> drawn_;
    std::vector<Cell> shown_;
    std::vector<bool> row_changed_;
    bool changed_ = false;
    bool erase_first_ = false;
};

} // namespace platform::terminal
