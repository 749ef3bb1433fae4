#pragma once

#include "platform/base/bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::sql {

struct Null {
    bool operator==(const Null&) const = default;
};

/// A bound parameter or a column of a result row, in SQLite's own storage classes.
using Value = std::variant<Null, std::int64_t, double, std::string, Bytes>;

/// One result row. Accessors give nothing when the column is NULL or of another class.
class Row {
public:
    explicit Row(std::vector<Value> columns) : columns_(std::move(columns)) {}

    std::size_t size() const { return columns_.size(); }
    bool is_null(std::size_t column) const {
        return std::holds_alternative<Null>(columns_.at(column));
    }
    std::optional<std::string_view> text(std::size_t column) const;
    std::optional<ByteView> blob(std::size_t column) const;
    std::optional<std::int64_t> integer(std::size_t column) const;
    const Value& operator[](std::size_t column) const { return columns_.at(column); }

private:
    std::vector<Value> columns_;
};

using Rows = std::vector<Row>;

} // namespace platform::sql
