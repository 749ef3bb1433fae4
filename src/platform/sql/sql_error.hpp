/*
 * Defines the failures of the SQL layer as two closed sets: `SqlError` for connections and the
 * pool, `MigrateError` for migrations. Each alternative carries its name, a message pattern and
 * the values for the pattern's placeholders, declared in the order the placeholders appear. Two of
 * the migration errors hold a whole `SqlError`, which is why that class must be complete before
 * them.
 */
#pragma once

#include "platform/base/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::sql {

namespace sql_error {
/// SQLite refused: its result code and its own message.
struct Database {
    static constexpr std::string_view name = "Database";
    static constexpr std::string_view text = "error returned from database: (code: {}) {}";
    int code;
    std::string message;
};
// `Pool::connect` returns this for a limit of zero connections, before it opens anything.
struct Configuration {
    static constexpr std::string_view name = "Configuration";
    static constexpr std::string_view text = "error with configuration: {}";
    std::string reason;
};
// Given to a job that waited in the queue beyond `acquire_timeout`.
struct PoolTimedOut {
    static constexpr std::string_view name = "PoolTimedOut";
    static constexpr std::string_view text = "pool timed out while waiting for an open connection";
};
// Given to a job submitted once the pool's destructor has begun.
struct PoolClosed {
    static constexpr std::string_view name = "PoolClosed";
    static constexpr std::string_view text = "attempted to acquire a connection on a closed pool";
};
} // namespace sql_error

class SqlError : public ErrorOf<sql_error::Database, sql_error::Configuration,
                                sql_error::PoolTimedOut, sql_error::PoolClosed> {
public:
    using ErrorOf::ErrorOf;
};

namespace migrate_error {
// The step `version` failed; steps before it in the same run remain committed, so a later run
// starts again from this one.
struct Execute {
    static constexpr std::string_view name = "Execute";
    static constexpr std::string_view text = "while executing migration {}: {}";
    std::int64_t version;
    SqlError inner;
};
// Covers creating the record table as well as reading it.
struct Bookkeeping {
    static constexpr std::string_view name = "Bookkeeping";
    static constexpr std::string_view text = "while reading the applied migrations: {}";
    SqlError inner;
};
// With 1, 2 and 3 recorded and only 1 and 2 given, this carries 3.
struct Unknown {
    static constexpr std::string_view name = "Unknown";
    static constexpr std::string_view text =
        "migration {} was applied to this database but is not known to this build";
    std::int64_t version;
};
struct Changed {
    static constexpr std::string_view name = "Changed";
    static constexpr std::string_view text =
        "migration {} was applied to this database but its text has changed since";
    std::int64_t version;
};
// Comes from a row whose success flag is false; `apply` itself inserts only true. It is tested
// before `Unknown` and `Changed`.
struct Dirty {
    static constexpr std::string_view name = "Dirty";
    static constexpr std::string_view text =
        "migration {} did not complete on this database, which needs repair";
    std::int64_t version;
};
} // namespace migrate_error

class MigrateError
    : public ErrorOf<migrate_error::Execute, migrate_error::Bookkeeping, migrate_error::Unknown,
                     migrate_error::Changed, migrate_error::Dirty> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace platform::sql
