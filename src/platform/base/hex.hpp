#pragma once

#include "platform/base/bytes.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

namespace hex_error {
struct OddLength {
    static constexpr std::string_view name = "OddLength";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "Odd number of digits";
};
struct InvalidCharacter {
    static constexpr std::string_view name = "InvalidCharacter";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "Invalid character '{}' at position {}";
    /// The whole character, all bytes of it when it is not ASCII.
    std::string character;
    std::size_t position;
};
} // namespace hex_error

/// Why a text is no hex: an odd length is found before any character is looked at.
class HexError : public ErrorOf<hex_error::OddLength, hex_error::InvalidCharacter> {
    using ErrorOf::ErrorOf;
};

/// The value of one hex digit of either case, or none for any other character.
constexpr std::optional<unsigned> hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

/// Lowercase hex, two digits a byte.
std::string to_hex(ByteView bytes);

/// Reads hex two digits at a time, accepting both cases.
Result<Bytes, HexError> from_hex(std::string_view text);

} // namespace platform
