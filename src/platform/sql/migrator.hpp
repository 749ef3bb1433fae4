#pragma once

#include "platform/base/result.hpp"
#include "platform/sql/connection.hpp"
#include "platform/sql/sql_error.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::sql {

/// One forward step of a schema: applied once, recorded with the SHA-384 digest of its text.
struct Migration {
    std::int64_t version;
    std::string_view description;
    std::string_view sql;
};

/// The table in the database file that records the applied migrations.
inline constexpr std::string_view migrations_table = "schema_migrations";

/// Brings the database up to `migrations` (ascending versions). Before anything is applied, every
/// recorded migration must be known, unchanged and complete; otherwise the database is left as
/// it is. Each missing migration then runs in a transaction of its own with its record.
Result<void, MigrateError> migrate(Connection& connection, std::span<const Migration> migrations);

} // namespace platform::sql
