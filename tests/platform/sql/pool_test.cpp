/*
 * Checks the pool as a coroutine sees it: work passed to `run` gets a connection on another
 * thread, and the awaiting task goes on on its own loop's thread. It also covers data in memory
 * when connections are replaced, and a failed open reported by `connect`.
 */
#include "platform/runtime/loop.hpp"
#include "platform/sql/pool.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace platform::sql {
namespace {

using runtime::Task;

TEST(Pool, RunsWorkOnAWorkerAndAnswersOnTheCallersLoop) {
    auto pool = *Pool::connect(*ConnectOptions::parse("sqlite::memory:"));
    runtime::ActorSpawner loop;
    const auto [loop_thread, worker_thread, answered_on] =
        loop.block_on([](std::shared_ptr<Pool> pool)
                          -> Task<std::tuple<std::thread::id, std::thread::id, std::thread::id>> {
            // The thread is noted three times, before the wait, inside the work and after it; the
            // first and last must agree and the middle one must differ.
            const auto before = std::this_thread::get_id();
            auto worker = co_await pool->run([](Connection&) -> Result<std::thread::id, SqlError> {
                return std::this_thread::get_id();
            });
            co_return std::tuple{before, *worker, std::this_thread::get_id()};
        }(pool));
    EXPECT_NE(worker_thread, loop_thread);
    EXPECT_EQ(answered_on, loop_thread);
}

TEST(Pool, InMemoryDataOutlivesEveryWorkerConnection) {
    // A lifetime of zero replaces the worker's connection before every piece of work.
    auto pool = *Pool::connect(*ConnectOptions::parse("sqlite::memory:"),
                               {.max_connections = 2, .max_lifetime = {}});
    runtime::ActorSpawner loop;
    const auto count =
        loop.block_on([](std::shared_ptr<Pool> pool) -> Task<Result<std::int64_t, SqlError>> {
            // The table is made in one piece of work and counted in another, so the count works
            // only if the data is not tied to the connection that made it.
            auto created = co_await pool->run([](Connection& c) {
                return c.execute_script("CREATE TABLE t (x); INSERT INTO t VALUES (1)");
            });
            if (!created)
                co_return std::unexpected(created.error());
            co_return co_await pool->run([](Connection& c) -> Result<std::int64_t, SqlError> {
                auto rows = c.query("SELECT count(*) FROM t");
                // Errors travel back as values, so the assertion on the loop's side can print the
                // message.
                if (!rows)
                    return std::unexpected(rows.error());
                return *rows->front().integer(0);
            });
        }(pool));
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 1);
}

TEST(Pool, ReportsAFileThatCannotBeOpened) {
    // Creation is allowed, but SQLite creates only the file and not the directory above it, so
    // opening still fails.
    ConnectOptions options{"/nonexistent-dir/x.db", false, false, true};
    const auto pool = Pool::connect(options);
    ASSERT_FALSE(pool);
    EXPECT_EQ(pool.error().message(),
              "error returned from database: (code: 14) unable to open database file");
}

} // namespace
} // namespace platform::sql
