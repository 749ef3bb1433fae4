/*
 * Turns column values into typed values for the store's queries, and reports a value that does not
 * convert as a decode error carrying the column's name. Numbers are read from decimal text, which
 * covers the full unsigned 64-bit range that SQLite's signed integers cannot.
 */
#include "corvane/store/columns.hpp"

#include <charconv>

namespace corvane::store {

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty())
        return std::nullopt;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12a" stops at the "a" and is refused, as are a sign, a
    // leading space and 18446744073709551616, which is one too large.
    if (failure != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

platform::Result<std::uint64_t, SqliteError>
read_decimal(const platform::sql::Row& row, std::size_t column, std::string_view name) {
    const auto value = parse_decimal(row.text(column).value_or(""));
    if (!value)
        return std::unexpected(decode_error(name, value_decode_error::FromStr{}));
    return *value;
}

// Reads hash, header and body from three adjacent columns: with `first` at 2 they are 2, 3 and 4,
// so the SELECT must list them in that order.
platform::Result<core::Operation, SqliteError> read_operation(const platform::sql::Row& row,
                                                              std::size_t first) {
    auto hash = core::Hash::from_str(row.text(first).value_or(""));
    if (!hash)
        return std::unexpected(decode_error("hash", value_decode_error::Hash{hash.error()}));
    auto header = core::Header::deserialize(row.blob(first + 1).value_or(platform::ByteView{}));
    if (!header) {
        return std::unexpected(
            decode_error("header", value_decode_error::DecodeCbor{header.error()}));
    }
    std::optional<platform::Bytes> body;
    // An absent blob leaves the body unset, which differs from a body of zero bytes.
    if (const auto blob = row.blob(first + 2))
        body.emplace(blob->begin(), blob->end());
    return core::Operation{*hash, *std::move(header), std::move(body)};
}

} // namespace corvane::store
