#include "corvane/store/sqlite_store.hpp"

#include "corvane/store/migrations.hpp"
#include "platform/sql/connection.hpp"
#include "platform/sql/migrator.hpp"

#include <filesystem>

namespace corvane::store {
namespace {

StoreResult<void> create_file(const platform::sql::ConnectOptions& options) {
    auto creating = options;
    creating.create_if_missing = true;
    auto connection = platform::sql::Connection::open(creating);
    if (!connection)
        return std::unexpected(connection.error());
    // WAL lets the pool's readers go on while the node's one transaction writes.
    auto wal = (*connection)->execute_script("PRAGMA journal_mode = WAL");
    if (!wal)
        return std::unexpected(wal.error());
    return {};
}

} // namespace

StoreResult<SqliteStore> SqliteStore::open(const SqliteStoreConfig& config) {
    auto options = platform::sql::ConnectOptions::parse(config.url);
    if (!options)
        return std::unexpected(options.error());
    if (config.create_database && !options->in_memory &&
        !std::filesystem::exists(options->filename)) {
        if (auto created = create_file(*options); !created)
            return std::unexpected(created.error());
    }
    auto pool = platform::sql::Pool::connect(*options, {.max_connections = config.max_connections});
    if (!pool)
        return std::unexpected(pool.error());
    if (config.run_migrations) {
        auto connection = platform::sql::Connection::open(*options);
        if (!connection)
            return std::unexpected(connection.error());
        if (auto migrated = platform::sql::migrate(**connection, migrations()); !migrated) {
            return std::unexpected(sqlite_error::Migrate{migrated.error()});
        }
    }
    return SqliteStore(*std::move(pool));
}

StoreResult<SqliteStore::ThreadConnection> SqliteStore::thread_connection() const {
    // Its checkpoints run beside it, so that its commits never wait for the disk.
    auto connection = pool_->open_writer_connection();
    if (!connection)
        return std::unexpected(connection.error());
    // Room for the indexes of a large store, so that the lookups of a busy writer find their
    // pages in memory rather than reading them again (a negative size is in KiB).
    if (auto tuned = (*connection)->execute_script("PRAGMA cache_size = -32768"); !tuned)
        return std::unexpected(tuned.error());
    return ThreadConnection(*std::move(connection));
}

} // namespace corvane::store
