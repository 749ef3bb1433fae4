/*
 * Brings a database's schema up to a given list of migrations and records each one it runs.
 * `migrate` loads the record through `read_applied`, checks every row of it against the list, and
 * only then calls `apply` for versions that have no row. `apply` puts the script and its row in
 * one transaction, so a failed step does not leave a row behind while steps committed before it
 * stay.
 */
#include "platform/sql/migrator.hpp"

#include "platform/crypto/sha384.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <vector>

namespace platform::sql {
namespace {

struct Applied {
    std::int64_t version;
    bool success;
    Bytes checksum;
};

// Covers the SQL text alone, byte for byte: even a changed space or comment gives another digest,
// while a new description does not.
Bytes checksum_of(const Migration& migration) {
    const auto digest = crypto::sha384(as_bytes(migration.sql));
    return Bytes(digest.begin(), digest.end());
}

Result<std::vector<Applied>, SqlError> read_applied(Connection& connection) {
    const auto created = connection.execute_script(
        fmt::format("CREATE TABLE IF NOT EXISTS {} ("
                    " version BIGINT PRIMARY KEY,"
                    " description TEXT NOT NULL,"
                    " installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,"
                    " success BOOLEAN NOT NULL,"
                    " checksum BLOB NOT NULL,"
                    " execution_time BIGINT NOT NULL)",
                    migrations_table));
    if (!created)
        return std::unexpected(created.error());
    auto rows = connection.query(fmt::format(
        "SELECT version, success, checksum FROM {} ORDER BY version", migrations_table));
    if (!rows)
        return std::unexpected(rows.error());
    std::vector<Applied> applied;
    for (const auto& row : *rows) {
        // A value that is not a blob becomes an empty checksum, which cannot equal a 48-byte
        // SHA-384 digest, so `migrate` reports the row as changed.
        const auto checksum = row.blob(2).value_or(ByteView{});
        // An unreadable success flag counts as false, which stops `migrate` before it applies
        // anything.
        applied.push_back({row.integer(0).value_or(-1), row.integer(1).value_or(0) != 0,
                           Bytes(checksum.begin(), checksum.end())});
    }
    return applied;
}

Result<void, SqlError> apply(Connection& connection, const Migration& migration) {
    const auto started = std::chrono::steady_clock::now();
    // IMMEDIATE takes SQLite's write lock now rather than at the first write. If that fails no
    // transaction is open, so there is nothing to roll back.
    if (auto begun = connection.execute_script("BEGIN IMMEDIATE"); !begun)
        return begun;
    auto run = [&]() -> Result<void, SqlError> {
        if (auto ran = connection.execute_script(migration.sql); !ran)
            return ran;
        const Value record[] = {migration.version, std::string(migration.description),
                                checksum_of(migration)};
        // The -1 holds the place of the time until the update below, in the same transaction,
        // fills it in.
        if (auto inserted = connection.execute(
                fmt::format("INSERT INTO {} (version, description, success, checksum, "
                            "execution_time) VALUES (?, ?, TRUE, ?, -1)",
                            migrations_table),
                record);
            !inserted) {
            return std::unexpected(inserted.error());
        }
        // Counted in nanoseconds from before BEGIN, so it includes any wait for the lock but not
        // the COMMIT.
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now() - started);
        const Value timing[] = {static_cast<std::int64_t>(elapsed.count()), migration.version};
        if (auto timed = connection.execute(
                fmt::format("UPDATE {} SET execution_time = ? WHERE version = ?", migrations_table),
                timing);
            !timed) {
            return std::unexpected(timed.error());
        }
        return connection.execute_script("COMMIT");
    };
    auto done = run();
    // Also reached when COMMIT itself fails. SQLite ends the transaction by itself on some errors,
    // hence the check; the rollback's own result is dropped so that the caller gets the first
    // error.
    if (!done && connection.in_transaction())
        (void)connection.execute_script("ROLLBACK");
    return done;
}

} // namespace

Result<void, MigrateError> migrate(Connection& connection, std::span<const Migration> migrations) {
    auto applied = read_applied(connection);
    if (!applied)
        return std::unexpected(migrate_error::Bookkeeping{applied.error()});
    for (const auto& record : *applied) {
        if (!record.success)
            return std::unexpected(migrate_error::Dirty{record.version});
        const auto known = std::ranges::find(migrations, record.version, &Migration::version);
        if (known == migrations.end())
            return std::unexpected(migrate_error::Unknown{record.version});
        if (checksum_of(*known) != record.checksum) {
            return std::unexpected(migrate_error::Changed{record.version});
        }
    }
    // Runs in the order of the span, without sorting. With 1 and 3 recorded and 1, 2, 3 given,
    // only 2 runs.
    for (const auto& migration : migrations) {
        if (std::ranges::find(*applied, migration.version, &Applied::version) != applied->end()) {
            continue;
        }
        if (auto done = apply(connection, migration); !done) {
            return std::unexpected(migrate_error::Execute{migration.version, done.error()});
        }
    }
    return {};
}

} // namespace platform::sql
