/*
 * Runs queued jobs on worker threads that each keep their own connection. `submit` queues a job
 * and starts or wakes a worker; `serve` is the worker's loop, which takes jobs from the front and
 * calls each with either a connection or a failure, never both. The queue, the idle count and
 * `closing_` are shared under `mutex_`, which is released while a job runs.
 */
#include "platform/sql/pool.hpp"

namespace platform::sql {

Pool::Pool(ConnectOptions options, PoolOptions pool_options)
    : options_(std::move(options)), pool_options_(pool_options) {}

Result<std::shared_ptr<Pool>, SqlError> Pool::connect(ConnectOptions options,
                                                      PoolOptions pool_options) {
    if (pool_options.max_connections == 0) {
        return std::unexpected(sql_error::Configuration{"a pool needs at least one connection"});
    }
    // Connecting once up front reports a bad file now rather than at the first statement.
    auto first = Connection::open(options);
    if (!first)
        return std::unexpected(first.error());
    // `std::make_shared` could not reach the private constructor.
    std::shared_ptr<Pool> pool(new Pool(std::move(options), pool_options));
    // For a database in memory the first connection is kept; otherwise it closes when this
    // function returns.
    if (pool->options_.in_memory)
        pool->memory_keeper_ = *std::move(first);
    return pool;
}

Result<std::unique_ptr<Connection>, SqlError> Pool::open_writer_connection() {
    auto connection = open_connection();
    if (!connection || options_.in_memory)
        return connection;
    std::shared_ptr<Checkpointer> checkpointer;
    {
        // Held across the opening, so that two threads asking at once cannot each start a
        // checkpointer. A failed opening leaves the pointer empty and the next call tries again.
        std::lock_guard lock(mutex_);
        if (!checkpointer_) {
            auto opened = Checkpointer::open(options_);
            if (!opened)
                return std::unexpected(opened.error());
            checkpointer_ = *std::move(opened);
        }
        checkpointer = checkpointer_;
    }
    Checkpointer::attach(**connection, std::move(checkpointer));
    return connection;
}

Pool::~Pool() {
    {
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss it. From then on `submit` adds no threads, and `workers_` can be walked
        // without the lock.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void Pool::submit(Job job) {
    std::unique_lock lock(mutex_);
    if (closing_) {
        // The job runs on the caller's thread here, and must not run with the mutex held.
        lock.unlock();
        const SqlError closed = sql_error::PoolClosed{};
        job(nullptr, &closed);
        return;
    }
    queue_.push_back({std::move(job), std::chrono::steady_clock::now()});
    if (idle_workers_ == 0 && workers_.size() < pool_options_.max_connections) {
        workers_.emplace_back([this] { serve(); });
    } else {
        wake_.notify_one();
    }
}

void Pool::serve() {
    std::unique_ptr<Connection> connection;
    std::chrono::steady_clock::time_point opened_at;
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_workers_;
        // The condition is tested before sleeping, so work already queued is taken at once. False
        // means the timeout passed with no work and no closing.
        const bool woken = wake_.wait_for(lock, pool_options_.idle_timeout,
                                          [&] { return closing_ || !queue_.empty(); });
        --idle_workers_;
        if (!woken) {
            connection.reset(); // idle too long
            continue;
        }
        // Tested after the wake rather than `closing_`, so queued jobs are still served while the
        // pool closes.
        if (queue_.empty())
            return; // closing, and nothing left to do
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();

        const auto now = std::chrono::steady_clock::now();
        std::optional<SqlError> failure;
        // Age is checked when a worker takes the job, not by a timer: with a 30-second limit, a
        // job reached after 45 seconds fails only then, and no connection is opened for it.
        if (now - next.since > pool_options_.acquire_timeout) {
            failure = sql_error::PoolTimedOut{};
        } else {
            // Lifetime is checked only between jobs, so a connection is never replaced under
            // running work.
            if (connection && now - opened_at > pool_options_.max_lifetime)
                connection.reset();
            if (!connection) {
                auto opened = Connection::open(options_);
                if (opened) {
                    connection = *std::move(opened);
                    opened_at = now;
                } else {
                    failure = opened.error();
                }
            }
        }
        if (failure) {
            next.job(nullptr, &*failure);
        } else {
            next.job(connection.get(), nullptr);
        }
        lock.lock();
    }
}

} // namespace platform::sql
