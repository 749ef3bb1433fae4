#pragma once

// A terminal as a test reads it: the bytes a program wrote go in, and out come the characters,
// colours and modes a person would see. It knows what the project's screen sends (cursor
// moves, erasing, 24-bit colours, dim, the alternate screen, mouse and cursor modes) and the
// plain text of a program's messages.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ModelCell {
    std::string text = " ";
    /// 0xRRGGBB, or nothing for the terminal's default colour.
    std::optional<unsigned> foreground;
    bool dim = false;
};

class TerminalModel {
public:
    TerminalModel(int width, int height);

    void feed(std::string_view bytes);

    /// The row as text, one character to a cell (the right half of a wide one adds nothing),
    /// trailing blanks cut.
    std::string row(int row) const;
    const ModelCell& cell(int column, int row) const;
    /// Whether `mode` (as 1049 for the alternate screen) is set.
    bool mode(int mode) const { return modes_.contains(mode); }
    /// All the rows of the screen shown now, for messages of failed tests.
    std::string dump() const;

private:
    using Grid = std::vector<ModelCell>;

    Grid& grid() { return mode(1049) ? alternate_ : main_; }
    const Grid& grid() const { return mode(1049) ? alternate_ : main_; }
    void control(std::string_view parameters, char final_byte);
    void set_style(std::string_view parameters);
    void text(std::string_view text);
    void new_line();

    int width_;
    int height_;
    Grid main_;
    Grid alternate_;
    int column_ = 0;
    int row_ = 0;
    std::optional<unsigned> foreground_;
    bool dim_ = false;
    std::set<int> modes_;
    /// A sequence or a character cut by the end of the last feed.
    std::string pending_;
};

} // namespace test_support
