#pragma once

#include "corvane/ffi/flat_error.hpp"

#include <array>
#include <string_view>

namespace corvane_ffi {

struct ConversionErrorEnumeration {
    static constexpr std::string_view name = "ConversionError";
    enum class Variant {
        /// Invalid number of bytes.
        InvalidLength,
        /// String contains invalid hexadecimal characters.
        InvalidHexEncoding,
    };
    static constexpr std::array<std::string_view, 2> variant_names = {"InvalidLength",
                                                                      "InvalidHexEncoding"};
};
/// Why bytes or hex text make no hash, identifier, key or signature.
using ConversionError = FlatError<ConversionErrorEnumeration>;

struct RelayUrlParseErrorEnumeration {
    static constexpr std::string_view name = "RelayUrlParseError";
    enum class Variant { Invalid };
    static constexpr std::array<std::string_view, 1> variant_names = {"Invalid"};
};
/// Why a text is no relay URL.
using RelayUrlParseError = FlatError<RelayUrlParseErrorEnumeration>;

} // namespace corvane_ffi
