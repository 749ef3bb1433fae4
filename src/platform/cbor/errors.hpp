#pragma once

#include "platform/base/error.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::cbor {

namespace decode_error {

struct Io {
    static constexpr std::string_view name = "Io";
    static constexpr std::string_view text = "an error occurred while reading bytes: {}";
    std::string reason;
};
struct Syntax {
    static constexpr std::string_view name = "Syntax";
    static constexpr std::string_view text = "an error occurred while parsing bytes at position {}";
    std::size_t position;
};
struct Semantic {
    static constexpr std::string_view name = "Semantic";
    static constexpr std::string_view text =
        "an error occurred while processing a parsed value at position {}: {}";
    std::optional<std::size_t> position;
    std::string message;
};
struct RecursionLimitExceeded {
    static constexpr std::string_view name = "RecursionLimitExceeded";
    static constexpr std::string_view text = "recursion limit exceeded while decoding";
};

} // namespace decode_error

/// Why bytes did not decode. Reading from memory fails with `Io` only when the input ends inside
/// an item, so `Io` means the item is incomplete and more bytes may complete it.
class DecodeError : public ErrorOf<decode_error::Io, decode_error::Syntax, decode_error::Semantic,
                                   decode_error::RecursionLimitExceeded> {
public:
    using ErrorOf::ErrorOf;

    static DecodeError incomplete() { return decode_error::Io{"unexpected end of input"}; }
    /// A failure of meaning with no position, as the record readers report missing or
    /// malformed fields.
    static DecodeError semantic(std::string message) {
        return decode_error::Semantic{std::nullopt, std::move(message)};
    }

    bool is_incomplete() const { return is<decode_error::Io>(); }
};

namespace encode_error {

using decode_error::Io; // the same words for both directions
struct Value {
    static constexpr std::string_view name = "Value";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "an error occurred while deserializing value: {}";
    std::string message;
};

} // namespace encode_error

/// Why a value could not be written. The writer appends to memory, which does not fail; a value
/// that has no encoding reports `Value`.
class EncodeError : public ErrorOf<encode_error::Io, encode_error::Value> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace platform::cbor
