#pragma once

// Reading a CBOR map entry by entry: the one loop behind every map the engine reads, whether its
// keys are field names or values of their own.

#include "platform/base/result.hpp"
#include "platform/cbor/codec.hpp"
#include "platform/cbor/errors.hpp"
#include "platform/cbor/field_errors.hpp"
#include "platform/cbor/reader.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace platform::cbor {

/// Reads a map, definite or indefinite: `entry()` reads one entry, its key and then its value,
/// and the first failure ends the map.
template <typename Entry>
Result<void, DecodeError> read_map_entries(Reader& reader, Entry&& entry) {
    auto map = reader.enter_map();
    if (!map)
        return std::unexpected(map.error());
    for (;;) {
        auto more = reader.next(*map);
        if (!more)
            return std::unexpected(more.error());
        if (!*more)
            return {};
        if (auto read = entry(); !read)
            return std::unexpected(read.error());
    }
}

/// Reads a map of named fields: `field(key)` reads the value of a key it knows and answers true,
/// or answers false to have the value dropped, as keys it does not know are.
template <typename Field> Result<void, DecodeError> read_fields(Reader& reader, Field&& field) {
    return read_map_entries(reader, [&]() -> Result<void, DecodeError> {
        auto key = reader.read_key();
        if (!key)
            return std::unexpected(key.error());
        auto known = field(std::string_view(*key));
        if (!known)
            return std::unexpected(known.error());
        if (!*known)
            return reader.skip();
        return {};
    });
}

/// Reads a field's value into `slot` with `read()`, as a known field of `read_fields`; a field met
/// a second time is refused.
template <typename M, typename Read>
Result<bool, DecodeError> read_field_once(std::optional<M>& slot, std::string_view name,
                                          Read&& read) {
    if (slot)
        return std::unexpected(duplicate_field(name));
    auto value = read();
    if (!value)
        return std::unexpected(value.error());
    slot = *std::move(value);
    return true;
}

/// The same, with the value's own codec.
template <typename M>
Result<bool, DecodeError> read_field_once(Reader& reader, std::optional<M>& slot,
                                          std::string_view name) {
    return read_field_once(slot, name, [&] { return cbor::read<M>(reader); });
}

} // namespace platform::cbor
