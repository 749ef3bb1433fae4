#include "platform/base/hex.hpp"

namespace platform {
namespace {

constexpr std::string_view digits = "0123456789abcdef";

/// The character that starts at `at`: one byte, or a whole UTF-8 sequence as far as the text
/// holds one, so that the reason shows what the person typed.
std::string character_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    std::size_t end = at + 1;
    while (end < text.size() && end < at + length &&
           (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        ++end;
    return std::string(text.substr(at, end - at));
}

} // namespace

std::string to_hex(ByteView bytes) {
    std::string text(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

Result<Bytes, HexError> from_hex(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::unexpected(hex_error::OddLength{});
    Bytes bytes(text.size() / 2);
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto value = hex_digit_value(text[at]);
        if (!value)
            return std::unexpected(hex_error::InvalidCharacter{character_at(text, at), at});
        bytes[at / 2] = static_cast<Byte>(at % 2 == 0 ? *value << 4 : bytes[at / 2] | *value);
    }
    return bytes;
}

} // namespace platform
