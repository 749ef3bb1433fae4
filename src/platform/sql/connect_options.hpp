#pragma once

#include "platform/base/result.hpp"
#include "platform/sql/sql_error.hpp"

#include <string>
#include <string_view>

namespace platform::sql {

/// Where and how to open a database, read from a url: "sqlite::memory:" is a database in memory
/// that only this pool sees; anything else names a file, with or without "sqlite://" or
/// "sqlite:" in front. A query part may set `mode` to ro, rw, rwc or memory.
struct ConnectOptions {
    std::string filename;
    bool in_memory = false;
    bool read_only = false;
    bool create_if_missing = false;

    static Result<ConnectOptions, SqlError> parse(std::string_view url);
};

} // namespace platform::sql
