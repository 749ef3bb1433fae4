#pragma once

// The checks every value object of the facade makes of the bytes and the hex text it is made
// from, with the facade's error texts.

#include "corvane/ffi/core_errors.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"

#include <cstddef>
#include <string_view>

namespace corvane_ffi {

ConversionError invalid_length(std::size_t given, std::size_t expected);

/// The bytes of a hex text, of whatever number.
platform::Result<platform::Bytes, ConversionError> hex_bytes(std::string_view text);

/// Exactly `N` bytes, taken as they are.
template <std::size_t N>
platform::Result<platform::ByteArray<N>, ConversionError> exact_bytes(platform::ByteView bytes) {
    if (bytes.size() != N)
        return std::unexpected(invalid_length(bytes.size(), N));
    platform::ByteArray<N> array;
    std::copy(bytes.begin(), bytes.end(), array.begin());
    return array;
}

/// The hex text of exactly `N` bytes.
template <std::size_t N>
platform::Result<platform::ByteArray<N>, ConversionError> exact_hex_bytes(std::string_view text) {
    auto bytes = hex_bytes(text);
    if (!bytes)
        return std::unexpected(bytes.error());
    return exact_bytes<N>(*bytes);
}

/// The bytes of a hex text, made into a `T` as its `from_bytes` makes one.
template <typename T>
auto from_hex_as_bytes(std::string_view text) -> decltype(T::from_bytes(platform::ByteView{})) {
    auto bytes = hex_bytes(text);
    if (!bytes)
        return std::unexpected(bytes.error());
    return T::from_bytes(*bytes);
}

/// `make` applied to the converted value, or the conversion's error.
template <typename Value, typename Make>
auto then_make(platform::Result<Value, ConversionError> value, Make make)
    -> platform::Result<decltype(make(*value)), ConversionError> {
    if (!value)
        return std::unexpected(value.error());
    return make(*value);
}

} // namespace corvane_ffi
