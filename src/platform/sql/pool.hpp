#pragma once

#include "platform/base/result.hpp"
#include "platform/runtime/task.hpp"
#include "platform/sql/checkpointer.hpp"
#include "platform/sql/connect_options.hpp"
#include "platform/sql/connection.hpp"
#include "platform/sql/sql_error.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform::sql {

struct PoolOptions {
    std::uint32_t max_connections = 16;
    std::chrono::steady_clock::duration acquire_timeout = std::chrono::seconds(30);
    std::chrono::steady_clock::duration idle_timeout = std::chrono::minutes(10);
    std::chrono::steady_clock::duration max_lifetime = std::chrono::minutes(30);
};

/// Connections to one database, each owned by a worker thread of its own. Work is a function
/// of a connection that runs on a worker, from start to end without waiting on anything but the
/// database, so that a caller pays one thread hop for all the statements of one piece of work.
///
/// Workers and connections are made when work needs them, up to `max_connections`; a worker
/// closes its connection when it has been idle for `idle_timeout` and replaces one older than
/// `max_lifetime`. An in-memory database keeps one extra connection open for the pool's whole
/// life, so that its data never goes with an idle connection. Work waits in a queue; work that
/// waited longer than `acquire_timeout` fails with `PoolTimedOut`.
///
/// `run` may be called from any thread, by a task on any loop; the result comes back on the
/// caller's loop. Dropping the pool finishes the work already queued, then joins the workers.
class Pool {
public:
    static Result<std::shared_ptr<Pool>, SqlError> connect(ConnectOptions options,
                                                           PoolOptions pool_options = {});
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    /// Runs `work(connection)` on a worker. `work` returns a `Result<T, E>` whose `E` can be
    /// made from a `SqlError`: a connection that cannot be had fails the work that way.
    template <typename F> runtime::Task<std::invoke_result_t<F, Connection&>> run(F work);

    /// A connection to the pool's database that is not the pool's: for a thread that keeps one
    /// of its own and runs its statements itself.
    Result<std::unique_ptr<Connection>, SqlError> open_connection() const {
        return Connection::open(options_);
    }
    /// As `open_connection`, for a thread that writes much and should not wait for the disk: the
    /// checkpoints after its commits run on the pool's `Checkpointer`, which the first such
    /// connection starts. A database in memory has no log to checkpoint.
    Result<std::unique_ptr<Connection>, SqlError> open_writer_connection();

private:
    using Job = std::move_only_function<void(Connection* connection, const SqlError* failure)>;
    struct Queued {
        Job job;
        std::chrono::steady_clock::time_point since;
    };

    Pool(ConnectOptions options, PoolOptions pool_options);
    void submit(Job job);
    void serve();

    const ConnectOptions options_;
    const PoolOptions pool_options_;
    std::unique_ptr<Connection> memory_keeper_;
    /// Guarded by `mutex_`.
    std::shared_ptr<Checkpointer> checkpointer_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Queued> queue_;
    std::size_t idle_workers_ = 0;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

template <typename F> runtime::Task<std::invoke_result_t<F, Connection&>> Pool::run(F work) {
    using R = std::invoke_result_t<F, Connection&>;
    namespace asio = boost::asio;
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(R)>(
        [this, work = std::move(work)](auto handler) mutable {
            submit([work = std::move(work), handler = std::move(handler)](
                       Connection* connection, const SqlError* failure) mutable {
                R result = connection != nullptr ? work(*connection) : R(std::unexpected(*failure));
                // The caller may end its loop as soon as the answer has run, while this worker
                // is still inside `post`; the answer waits for the post to have returned.
                auto handoff = std::make_shared<std::mutex>();
                const std::lock_guard posting(*handoff);
                auto executor = asio::get_associated_executor(handler);
                asio::post(executor, [handoff, handler = std::move(handler),
                                      result = std::move(result)]() mutable {
                    {
                        const std::lock_guard posted(*handoff);
                    }
                    std::move(handler)(std::move(result));
                });
            });
        },
        asio::use_awaitable);
}

} // namespace platform::sql
