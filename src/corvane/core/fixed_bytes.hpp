#pragma once

// What the engine's fixed-size byte values (hashes, keys, signatures, identifiers) share: parsing
// from bytes and hex with each type's own error cases, and their CBOR form.

#include "platform/base/bytes.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/result.hpp"
#include "platform/cbor/codec.hpp"

#include <algorithm>
#include <cstddef>
#include <fmt/format.h>
#include <string>
#include <string_view>

namespace corvane::core {

/// `N` bytes from `bytes`, or the error case `InvalidLength{given, N}`.
template <std::size_t N, typename Error, typename InvalidLength>
platform::Result<platform::ByteArray<N>, Error> fixed_from_slice(platform::ByteView bytes) {
    if (bytes.size() != N)
        return std::unexpected(InvalidLength{bytes.size(), N});
    platform::ByteArray<N> out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

/// Hex first, then `T::from_slice`: "abc" is a hex error, 62 good digits a length error.
template <typename T, typename InvalidHexEncoding>
auto fixed_from_str(std::string_view text) -> decltype(T::from_slice(platform::ByteView{})) {
    const auto bytes = platform::from_hex(text);
    if (!bytes)
        return std::unexpected(InvalidHexEncoding{});
    return T::from_slice(*bytes);
}

/// The CBOR form of a fixed-size value: a byte string of its exact length. A reader also takes
/// an indefinite byte string or an array of small integers; a wrong length or a bad key becomes
/// a decode error without position that carries the value's own error text. In the reader's text
/// form the value is its hex text only, and bytes in its place are of the wrong type.
template <typename T> struct FixedBytesCodec {
    static void write(platform::cbor::Writer& writer, const T& value) {
        writer.write_bytes(value.as_bytes());
    }
    static platform::Result<T, platform::cbor::DecodeError> read(platform::cbor::Reader& reader) {
        auto value = reader.text_form() ? read_hex(reader) : read_bytes(reader);
        if (!value)
            return std::unexpected(value.error());
        if (!*value) {
            return std::unexpected(platform::cbor::DecodeError::semantic(value->error().message()));
        }
        return **std::move(value);
    }

private:
    using Parsed = decltype(T::from_slice(platform::ByteView{}));

    static platform::Result<Parsed, platform::cbor::DecodeError>
    read_bytes(platform::cbor::Reader& reader) {
        auto bytes = reader.read_byte_buffer();
        if (!bytes)
            return std::unexpected(bytes.error());
        return T::from_slice(*bytes);
    }

    static platform::Result<Parsed, platform::cbor::DecodeError>
    read_hex(platform::cbor::Reader& reader) {
        auto head = reader.peek();
        if (!head)
            return std::unexpected(head.error());
        if (head->major != platform::cbor::Major::Text)
            return std::unexpected(platform::cbor::Reader::invalid_type(*head, "a hex string"));
        auto text = reader.read_text();
        if (!text)
            return std::unexpected(text.error());
        return T::from_str(*text);
    }
};

/// Values whose text form is their hex digits, shown so by fmt.
template <typename T>
concept HexDisplayed = requires(const T& value) {
    typename T::displayed_as_hex;
    { value.to_hex() } -> std::convertible_to<std::string>;
};

} // namespace corvane::core

template <corvane::core::HexDisplayed T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
    auto format(const T& value, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(value.to_hex(), context);
    }
};
