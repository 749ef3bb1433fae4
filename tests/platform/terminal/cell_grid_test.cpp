#include "platform/terminal/cell_grid.hpp"

#include <gtest/gtest.h>

namespace platform::terminal {
namespace {

const Style red{Rgb::from_hex(0xFF0000), false};
const Style dim_mint{Rgb::from_hex(0xF5FFFA), true};

/// A grid of 10 by 3 whose first render, the blank screen, is already out.
struct Grid {
    CellGrid grid{{10, 3}};
    OutputEncoder encoder;

    std::string render() {
        grid.render(encoder);
        return encoder.take();
    }
};

TEST(CellGrid, SendsOnlyWhatChangedWithTheFewestSequences) {
    Grid g;
    EXPECT_EQ(g.render(), "");
    g.grid.put(2, 1, "ab", red);
    g.grid.put(4, 1, "c", red);
    g.grid.put(0, 2, "d", dim_mint);
    EXPECT_EQ(g.render(), "\x1b[2;3H\x1b[0;38;2;255;0;0mabc\x1b[3;1H\x1b[0;2;38;2;245;255;250md");

    // Drawn again as it is: nothing to send, and the grid says so before anyone renders.
    g.grid.put(2, 1, "abc", red);
    EXPECT_FALSE(g.grid.changed());
    EXPECT_EQ(g.render(), "");

    // A change in the default style after the cursor moved on; many puts of one cell, one cell.
    g.grid.put(3, 1, "x", {});
    g.grid.put(3, 1, "y", {});
    EXPECT_EQ(g.render(), "\x1b[2;4H\x1b[0my");
}

TEST(CellGrid, LeavesOutWhatFallsOutsideIt) {
    Grid g;
    for (const auto& [column, row] : std::vector<std::pair<int, int>>{
             {-1, 0}, {10, 0}, {0, -1}, {0, 3}, {INT32_MAX, 0}, {0, INT32_MIN}, {INT32_MIN, 2}})
        g.grid.put(column, row, "#", red);
    EXPECT_FALSE(g.grid.changed());

    // Clipped at both edges, the wide emoji cut by the right edge as a blank.
    g.grid.put(-2, 0, "abcd", {});
    g.grid.put(7, 1, "xy\U0001F98D", red);
    EXPECT_EQ(g.render(), "\x1b[1;1H\x1b[0mcd\x1b[2;8H\x1b[0;38;2;255;0;0mxy ");
}

TEST(CellGrid, KeepsWideCellsWhole) {
    Grid g;
    g.grid.put(0, 0, "\U0001F98D\U0001F98D", red);
    EXPECT_EQ(g.render(), "\x1b[1;1H\x1b[0;38;2;255;0;0m\U0001F98D\U0001F98D");

    // The same emoji drawn again where it is changes nothing.
    g.grid.put(2, 0, "\U0001F98D", red);
    EXPECT_FALSE(g.grid.changed());

    // A cell over the right half of the first blanks its left half; one over the left half of
    // the second blanks its right half.
    g.grid.put(1, 0, "a", red);
    g.grid.put(2, 0, "b", red);
    EXPECT_EQ(g.render(), "\x1b[1;1H ab ");

    // A wide cell over narrow ones, one over the right half of another.
    g.grid.put(0, 1, "\U0001F98D", {});
    EXPECT_EQ(g.render(), "\x1b[2;1H\x1b[0m\U0001F98D");
    g.grid.put(1, 1, "\U0001F98D", {});
    EXPECT_EQ(g.render(), "\x1b[2;1H \U0001F98D");
}

TEST(CellGrid, ResizeKeepsWhatFitsAndRedrawsOnABlankScreen) {
    Grid g;
    g.grid.put(0, 0, "abcd\U0001F98D", red);
    g.grid.put(0, 2, "z", red);
    g.render();
    g.grid.resize({5, 2});
    EXPECT_EQ(g.grid.size(), (Size{5, 2}));
    EXPECT_EQ(g.render(), "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;38;2;255;0;0mabcd ");

    g.grid.clear();
    EXPECT_EQ(g.render(), "\x1b[1;1H\x1b[0m     ");
}

TEST(OutputEncoder, NeverAssumesTheCursorPastTheLastColumn) {
    OutputEncoder encoder;
    encoder.cell(8, 0, {"\U0001F98D", {}, 2}, 10);
    encoder.cell(0, 1, {"a", {}, 1}, 10);
    encoder.cell(1, 1, {"b", {}, 1}, 10);
    EXPECT_EQ(encoder.take(), "\x1b[1;9H\x1b[0m\U0001F98D\x1b[2;1Hab");
    // A new batch goes on from the same state, until the state is forgotten.
    encoder.cell(2, 1, {"c", {}, 1}, 10);
    EXPECT_EQ(encoder.take(), "c");
    encoder.forget_state();
    encoder.cell(3, 1, {"d", {}, 1}, 10);
    EXPECT_EQ(encoder.take(), "\x1b[2;4H\x1b[0md");
}

} // namespace
} // namespace platform::terminal
