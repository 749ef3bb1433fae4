#pragma once

#include "corvane/store/errors.hpp"
#include "corvane/store/store_connection.hpp"
#include "corvane/store/transaction.hpp"
#include "platform/runtime/semaphore.hpp"
#include "platform/runtime/task.hpp"
#include "platform/sql/pool.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace corvane::store {

struct SqliteStoreConfig {
    /// "sqlite::memory:" for a database of this store alone, otherwise a database file.
    std::string url = "sqlite::memory:";
    std::uint32_t max_connections = 16;
    bool run_migrations = true;
    /// Creates a missing database file, in WAL journal mode.
    bool create_database = true;
};

/// The node's database: a pool of connections, and one transaction for the whole node behind a
/// one-permit semaphore. Copies share both.
///
/// Work on the store is a function of a connection that runs on a pool worker from start to
/// end, so that a caller pays one thread hop for all of its statements: `on_pool` for reads
/// (and the prune delete) that see committed data only, `transaction` for everything that
/// writes, serialised with every other writer of the node.
class SqliteStore {
public:
    /// Opens (and creates) the database and brings its schema up to date. It blocks while it
    /// does: the node opens its store once, before it starts anything else.
    static StoreResult<SqliteStore> open(const SqliteStoreConfig& config);
    /// A store over a pool that its caller opened: nothing is created or migrated.
    static SqliteStore over_pool(std::shared_ptr<platform::sql::Pool> pool) {
        return SqliteStore(std::move(pool));
    }

    /// Runs `work(StoreConnection&)` on a pooled connection of its own.
    template <typename F>
    platform::runtime::Task<std::invoke_result_t<F, StoreConnection&>> on_pool(F work);

    /// Waits for the node's transaction permit, then runs `work(Transaction&)` inside the
    /// transaction on a pooled connection. A successful result commits, unless the work called
    /// `abandon`; a failed result, or a failed commit, rolls back. The permit is given back on
    /// every path.
    template <typename F>
    platform::runtime::Task<std::invoke_result_t<F, Transaction&>> transaction(F work);

    class ThreadConnection;
    /// A connection of the calling thread's own, on which `transaction_here` and
    /// `ThreadConnection::run` run their work at once instead of on the pool.
    StoreResult<ThreadConnection> thread_connection() const;
    /// `transaction`, with the work run on `connection` by the calling thread once the permit
    /// is had: no hop to the pool and back.
    template <typename F>
    platform::runtime::Task<std::invoke_result_t<F, Transaction&>>
    transaction_here(ThreadConnection& connection, F work);
    /// `transaction_here` on `connection`, or `transaction` when there is none: a writer that
    /// could not open a connection of its own still writes, through the pool.
    template <typename F>
    platform::runtime::Task<std::invoke_result_t<F, Transaction&>>
    transaction_on(ThreadConnection* connection, F work);

private:
    class Pooled;
    explicit SqliteStore(std::shared_ptr<platform::sql::Pool> pool) : pool_(std::move(pool)) {}

    /// Runs `work` inside a transaction on `connection`, and commits unless it failed.
    template <typename F>
    static std::invoke_result_t<F, Transaction&>
    in_transaction(platform::sql::Connection& connection, F& work);

    std::shared_ptr<platform::sql::Pool> pool_;
    platform::runtime::Semaphore permit_{1};
};

/// A pooled connection as the store's statements see it.
class SqliteStore::Pooled : public StoreConnection {
public:
    explicit Pooled(platform::sql::Connection& connection) : connection_(&connection) {}

private:
    StoreResult<platform::sql::Connection*> connection() override { return connection_; }

    platform::sql::Connection* connection_;
};

/// For a thread whose only work is the store's, one piece after the other (the pipeline's): it
/// waits for its statements either way, so running them itself saves two thread hops for each
/// piece, which cost more than the statements of a small batch, and its connection's page cache
/// stays warm from one piece to the next, where the pool's workers take turns. Used by one thread
/// at a time.
class SqliteStore::ThreadConnection {
public:
    /// Runs `work(StoreConnection&)` on this connection, on the calling thread.
    template <typename F> std::invoke_result_t<F, StoreConnection&> run(F work) {
        Pooled pooled(*connection_);
        return work(pooled);
    }

private:
    friend class SqliteStore;
    explicit ThreadConnection(std::unique_ptr<platform::sql::Connection> connection)
        : connection_(std::move(connection)) {}

    std::unique_ptr<platform::sql::Connection> connection_;
};

template <typename F>
std::invoke_result_t<F, Transaction&>
SqliteStore::in_transaction(platform::sql::Connection& connection, F& work) {
    using R = std::invoke_result_t<F, Transaction&>;
    TransactionScope scope(connection);
    if (auto begun = scope.begun(); !begun)
        return R(std::unexpected(begun.error()));
    R result = work(scope.transaction());
    if (!result)
        return result; // the scope rolls back
    if (auto committed = scope.commit(); !committed)
        return R(std::unexpected(committed.error()));
    return result;
}

template <typename F>
platform::runtime::Task<std::invoke_result_t<F, StoreConnection&>> SqliteStore::on_pool(F work) {
    co_return co_await pool_->run([work = std::move(work)](platform::sql::Connection& connection) {
        Pooled pooled(connection);
        return work(pooled);
    });
}

template <typename F>
platform::runtime::Task<std::invoke_result_t<F, Transaction&>> SqliteStore::transaction(F work) {
    const auto permit = co_await permit_.acquire();
    co_return co_await pool_->run(
        [work = std::move(work)](platform::sql::Connection& connection) mutable {
            return in_transaction(connection, work);
        });
}

template <typename F>
platform::runtime::Task<std::invoke_result_t<F, Transaction&>>
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
SqliteStore::transaction_here(ThreadConnection& connection, F work) {
    const auto permit = co_await permit_.acquire();
    co_return in_transaction(*connection.connection_, work);
}

template <typename F>
platform::runtime::Task<std::invoke_result_t<F, Transaction&>>
SqliteStore::transaction_on(ThreadConnection* connection, F work) {
    if (connection)
        co_return co_await transaction_here(*connection, std::move(work));
    co_return co_await transaction(std::move(work));
}

} // namespace corvane::store
