#pragma once

#include "platform/cbor/reader.hpp"

#include <cstddef>
#include <fmt/format.h>
#include <string_view>

namespace platform::cbor {

/// Reads an array as a tuple of `length` elements, element `i` by `read_element(i)`; elements
/// beyond them are passed over. `expected` names the tuple in the error texts.
template <typename ReadElement>
Result<void, DecodeError> read_tuple(Reader& reader, std::string_view expected, std::size_t length,
                                     ReadElement&& read_element) {
    auto head = reader.peek();
    if (!head)
        return std::unexpected(head.error());
    if (head->major != Major::Array)
        return std::unexpected(Reader::invalid_type(*head, expected));
    auto array = reader.enter_array();
    if (!array)
        return std::unexpected(array.error());
    for (std::size_t i = 0; i < length; ++i) {
        auto more = reader.next(*array);
        if (!more)
            return std::unexpected(more.error());
        if (!*more) {
            return std::unexpected(DecodeError::semantic(fmt::format(
                "invalid length {}, expected {} with {} elements", i, expected, length)));
        }
        if (auto element = read_element(i); !element)
            return element;
    }
    for (;;) {
        auto more = reader.next(*array);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return {};
        if (auto skipped = reader.skip(); !skipped)
            return skipped;
    }
}

/// A byte buffer, or none for null or undefined.
inline Result<std::optional<Bytes>, DecodeError> read_optional_byte_buffer(Reader& reader) {
    auto head = reader.peek();
    if (!head)
        return std::unexpected(head.error());
    if (is_null_or_undefined(*head)) {
        if (auto skipped = reader.skip(); !skipped)
            return std::unexpected(skipped.error());
        return std::nullopt;
    }
    return reader.read_byte_buffer();
}

} // namespace platform::cbor
