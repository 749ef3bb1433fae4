/*
 * Turns a program's output bytes into a grid of cells. feed() cuts the input into runs of text,
 * control characters and escape sequences; runs go to text(), which draws at the cursor, and
 * sequences to control(), which moves the cursor, erases, sets modes or passes colours to
 * set_style(). Cursor and style are shared by the main and the alternate screen, while grid()
 * picks the cells by whether mode 1049 is set. Input cut in the middle of a sequence or character
 * waits in pending_ for the next feed.
 */
#include "support/terminal_model.hpp"

#include "platform/terminal/grapheme.hpp"

#include <algorithm>
#include <charconv>

namespace test_support {
namespace {

std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> values;
    while (true) {
        const auto end = parameters.find_first_of(";:");
        const auto part = parameters.substr(0, end);
        // An empty part stays 0, so "5;" gives {5, 0} and an empty string gives {0}. The result
        // therefore has at least one value, which lets control() read values[0] without a check.
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        values.push_back(value);
        if (end == std::string_view::npos)
            return values;
        parameters.remove_prefix(end + 1);
    }
}

/// The length of the UTF-8 character that starts with `lead`.
std::size_t utf8_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

TerminalModel::TerminalModel(int width, int height)
    : width_(width), height_(height), main_(static_cast<std::size_t>(width * height)),
      alternate_(main_) {}

// Cells lie row by row: with a width of 80, column 5 of row 2 is index 165. The caller keeps both
// in range, as nothing is checked here.
const ModelCell& TerminalModel::cell(int column, int row) const {
    return grid()[static_cast<std::size_t>(row * width_ + column)];
}

std::string TerminalModel::row(int row) const {
    std::string line;
    for (int column = 0; column < width_; ++column)
        line += cell(column, row).text;
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is cut.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

std::string TerminalModel::dump() const {
    std::string all;
    for (int row = 0; row < height_; ++row)
        all += "|" + this->row(row) + "\n";
    return all;
}

void TerminalModel::feed(std::string_view bytes) {
    std::string input = pending_ + std::string(bytes);
    pending_.clear();
    std::size_t at = 0;
    std::string run;
    // Text has to be drawn before anything that moves the cursor or changes the style, or it would
    // land in the wrong place or colour.
    const auto flush_text = [&] {
        text(run);
        run.clear();
    };
    while (at < input.size()) {
        const auto byte = static_cast<unsigned char>(input[at]);
        if (byte == 0x1b) {
            flush_text();
            if (at + 1 >= input.size()) {
                pending_ = input.substr(at);
                return;
            }
            if (input[at + 1] != '[') {
                at += 2; // a two-byte escape the screen does not send; passed over
                continue;
            }
            std::size_t end = at + 2;
            // A byte from 0x40 to 0x7e ends the sequence: in ESC [ 2 J the parameters are "2" and
            // the final byte is J.
            while (end < input.size() && (input[end] < 0x40 || input[end] > 0x7e))
                ++end;
            if (end >= input.size()) {
                pending_ = input.substr(at);
                return;
            }
            control(std::string_view(input).substr(at + 2, end - at - 2), input[end]);
            at = end + 1;
        } else if (byte == '\r') {
            flush_text();
            column_ = 0;
            ++at;
        } else if (byte == '\n') {
            flush_text();
            // The column stays as it is; a program that wants the line's start sends a carriage
            // return too.
            new_line();
            ++at;
        } else if (byte < 0x20 || byte == 0x7f) {
            flush_text(); // CAN and the other controls draw nothing
            ++at;
        } else {
            const std::size_t length = utf8_length(byte);
            if (at + length > input.size()) {
                flush_text();
                pending_ = input.substr(at);
                return;
            }
            run += input.substr(at, length);
            at += length;
        }
    }
    flush_text();
}

void TerminalModel::control(std::string_view parameters, char final_byte) {
    const bool private_mode = !parameters.empty() && parameters.front() == '?';
    if (private_mode)
        parameters.remove_prefix(1);
    const auto values = numbers(parameters);
    if (private_mode && (final_byte == 'h' || final_byte == 'l')) {
        for (const int value : values) {
            if (final_byte == 'h') {
                // Cleared on entry alone: setting 1049 while it is already set keeps what was
                // drawn.
                if (value == 1049 && !mode(1049))
                    std::fill(alternate_.begin(), alternate_.end(), ModelCell{});
                modes_.insert(value);
            } else {
                modes_.erase(value);
            }
        }
        return;
    }
    switch (final_byte) {
    case 'H':
        // Positions arrive counted from 1, with 0 or nothing meaning the first: "5;10" gives row 4
        // and column 9. Clamping keeps the cursor inside the grid.
        row_ = std::clamp(values[0] == 0 ? 0 : values[0] - 1, 0, height_ - 1);
        column_ = std::clamp(values.size() > 1 && values[1] > 0 ? values[1] - 1 : 0, 0, width_ - 1);
        break;
    case 'J':
        if (values[0] == 2)
            std::fill(grid().begin(), grid().end(), ModelCell{});
        break;
    case 'm':
        set_style(parameters);
        break;
    default:
        break;
    }
}

void TerminalModel::set_style(std::string_view parameters) {
    const auto values = numbers(parameters);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == 0) {
            foreground_.reset();
            dim_ = false;
        } else if (values[i] == 2) {
            // A colour is 38;2;r;g;b, so 38;2;255;128;0 becomes 0xFF8000. Skipping its four values
            // keeps a component of 0 or 2 from being read as reset or dim.
            dim_ = true;
        } else if (values[i] == 38 && i + 4 < values.size() + 0 && values[i + 1] == 2) {
            foreground_ =
                static_cast<unsigned>(values[i + 2] << 16 | values[i + 3] << 8 | values[i + 4]);
            i += 4;
        }
    }
}

void TerminalModel::new_line() {
    if (row_ + 1 < height_) {
        ++row_;
        return;
    }
    auto& cells = grid();
    // On the last row the screen scrolls: the top row is rotated to the end and blanked there, and
    // the cursor stays.
    std::rotate(cells.begin(), cells.begin() + width_, cells.end());
    std::fill(cells.end() - width_, cells.end(), ModelCell{});
}

void TerminalModel::text(std::string_view text) {
    for (const auto& grapheme : platform::terminal::split_graphemes(text)) {
        // Wrapping waits for the next character, so a full row alone does not scroll. A wide
        // character that finds one column left moves to the next row whole.
        if (column_ + grapheme.width > width_) {
            column_ = 0;
            new_line();
        }
        auto& cells = grid();
        cells[static_cast<std::size_t>(row_ * width_ + column_)] = {grapheme.text, foreground_,
                                                                    dim_};
        if (grapheme.width == 2)
            cells[static_cast<std::size_t>(row_ * width_ + column_ + 1)] = {"", foreground_, dim_};
        column_ += grapheme.width;
    }
}

} // namespace test_support
