/*
 * Builds the conversion errors and decodes hex text, leaving the length check to the templates in
 * the header.
 */
#include "corvane/ffi/conversion.hpp"

#include "platform/base/hex.hpp"

#include <fmt/format.h>

namespace corvane_ffi {

ConversionError invalid_length(std::size_t given, std::size_t expected) {
    // With 31 bytes given and 32 expected, the text reads "invalid bytes length of 31, expected 32
    // bytes".
    return {ConversionError::Variant::InvalidLength,
            fmt::format("invalid bytes length of {}, expected {} bytes", given, expected)};
}

platform::Result<platform::Bytes, ConversionError> hex_bytes(std::string_view text) {
    auto bytes = platform::from_hex(text);
    if (!bytes)
        return std::unexpected(
            ConversionError{ConversionError::Variant::InvalidHexEncoding,
                            "invalid hex encoding in string: " + bytes.error().message()});
    return *std::move(bytes);
}

} // namespace corvane_ffi
