/*
 * Supplies the non-template helpers behind the debug and display forms of errors.
 */
#include "platform/base/error.hpp"

#include "platform/base/hex.hpp"

namespace platform::error_detail {

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Without the cast, UTF-8 bytes from 0x80 up would be negative where `char` is signed,
            // and would be escaped instead of copied.
            if (static_cast<unsigned char>(c) < 0x20) {
                out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string hex_text(const unsigned char* data, std::size_t size) {
    return to_hex(ByteView(data, size));
}

} // namespace platform::error_detail
