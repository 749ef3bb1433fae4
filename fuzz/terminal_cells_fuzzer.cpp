// Any text, as a peer or a file could supply it, drawn on a small grid at places the input
// chooses: what reaches the terminal must be the encoder's own sequences and printable UTF-8
// only, so that no text can steer the terminal.

#include "platform/base/invariant.hpp"
#include "platform/terminal/cell_grid.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace platform::terminal;

namespace {

/// The length of the encoder's sequence at `at`, or 0 when it is none: ESC [ digits and
/// semicolons, then H, m or J.
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
    if (at + 2 >= bytes.size() || bytes[at + 1] != '[')
        return 0;
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
        ++end;
    if (end >= bytes.size())
        return 0;
    const char final = bytes[end];
    return final == 'H' || final == 'm' || final == 'J' ? end + 1 - at : 0;
}

void check_output(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0x1b) {
            const std::size_t length = sequence_length(bytes, at);
            if (length == 0)
                platform::invariant_broken("an escape that is not the encoder's");
            at += length;
            continue;
        }
        // C0 controls, DEL, and C1 controls in their UTF-8 form (C2 80 to C2 9F).
        if (byte < 0x20 || byte == 0x7f)
            platform::invariant_broken("a control character reached the terminal");
        if (byte == 0xc2 && at + 1 < bytes.size() &&
            static_cast<unsigned char>(bytes[at + 1]) < 0xa0)
            platform::invariant_broken("a C1 control reached the terminal");
        ++at;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    // Two bytes choose the place, the rest is the text; the grid is 7 wide so that the right
    // edge cuts wide graphemes.
    const int column = static_cast<int>(data[0] % 9) - 1;
    const int row = data[1] % 3;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    CellGrid grid({7, 2});
    OutputEncoder encoder;
    grid.put(column, row, text, {Rgb{1, 2, 3}, true});
    grid.put(column + 1, 0, text.substr(text.size() / 2), {});
    grid.render(encoder);
    check_output(encoder.take());
    return 0;
}
