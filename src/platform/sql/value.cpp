/*
 * Reads a result column as one exact storage class, without converting: an integer column gives
 * nothing as text. The views point into the row and must not outlive it; a column out of range
 * throws `std::out_of_range`.
 */
#include "platform/sql/value.hpp"

namespace platform::sql {

std::optional<std::string_view> Row::text(std::size_t column) const {
    const auto* text = std::get_if<std::string>(&columns_.at(column));
    if (text == nullptr)
        return std::nullopt;
    return std::string_view(*text);
}

std::optional<ByteView> Row::blob(std::size_t column) const {
    const auto* blob = std::get_if<Bytes>(&columns_.at(column));
    if (blob == nullptr)
        return std::nullopt;
    return ByteView(*blob);
}

std::optional<std::int64_t> Row::integer(std::size_t column) const {
    const auto* integer = std::get_if<std::int64_t>(&columns_.at(column));
    if (integer == nullptr)
        return std::nullopt;
    return *integer;
}

} // namespace platform::sql
