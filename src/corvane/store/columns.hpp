#pragma once

// How values sit in the database's columns: hashes and keys as lowercase hex, unsigned 64-bit
// numbers as decimal text, log and topic identifiers as their 34-byte CBOR encoding.

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/store/errors.hpp"
#include "platform/base/result.hpp"
#include "platform/sql/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::store {

inline std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

/// The number a decimal column holds: digits only, within 64 bits.
std::optional<std::uint64_t> parse_decimal(std::string_view text);

/// The CBOR byte string of a 32-byte identifier: 0x58 0x20 and the 32 bytes.
template <typename Tag> platform::Bytes cbor_identifier(const core::Identifier<Tag>& id) {
    platform::Bytes out;
    platform::cbor::Writer writer(out);
    platform::cbor::write(writer, id);
    return out;
}

/// An identifier read back from its CBOR column.
template <typename Tag>
platform::Result<core::Identifier<Tag>, SqliteError>
read_identifier(const platform::sql::Row& row, std::size_t column, std::string_view name) {
    const auto bytes = row.blob(column).value_or(platform::ByteView{});
    platform::cbor::Reader reader(bytes);
    auto id = platform::cbor::read<core::Identifier<Tag>>(reader);
    if (!id)
        return std::unexpected(decode_error(name, value_decode_error::DecodeCbor{id.error()}));
    return *id;
}

/// A decimal column read back as a number.
platform::Result<std::uint64_t, SqliteError>
read_decimal(const platform::sql::Row& row, std::size_t column, std::string_view name);

/// An operation from the columns hash, header and body, starting at `first`.
platform::Result<core::Operation, SqliteError> read_operation(const platform::sql::Row& row,
                                                              std::size_t first = 0);

} // namespace corvane::store
