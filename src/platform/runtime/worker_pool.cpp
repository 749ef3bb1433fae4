#include "platform/runtime/worker_pool.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>

namespace platform::runtime {

namespace asio = boost::asio;

struct WorkerPool::Threads {
    explicit Threads(std::size_t count) : pool(count) {}
    asio::thread_pool pool;
};

WorkerPool::WorkerPool(std::size_t threads)
    : threads_(std::max<std::size_t>(threads, 1)), pool_(std::make_unique<Threads>(threads_)) {}

WorkerPool::~WorkerPool() {
    pool_->pool.join();
}

std::size_t WorkerPool::hardware_threads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

Task<void> WorkerPool::for_each(std::size_t count, std::function<void(std::size_t)> piece) {
    if (count == 0)
        co_return;
    if (count == 1) {
        piece(0);
        co_return;
    }
    const std::size_t runs = std::min(count, threads_);
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
        [this, count, runs, piece = std::move(piece)](auto handler) mutable {
            // The last run to end resumes the caller, on the caller's own loop.
            struct Shared {
                std::function<void(std::size_t)> piece;
                std::atomic<std::size_t> left;
                decltype(handler) done;
            };
            auto shared = std::make_shared<Shared>(std::move(piece), runs, std::move(handler));
            for (std::size_t run = 0; run < runs; ++run) {
                const std::size_t begin = count * run / runs;
                const std::size_t end = count * (run + 1) / runs;
                asio::post(pool_->pool, [shared, begin, end] {
                    for (std::size_t i = begin; i < end; ++i)
                        shared->piece(i);
                    if (shared->left.fetch_sub(1, std::memory_order_acq_rel) != 1)
                        return;
                    auto executor = asio::get_associated_executor(shared->done);
                    asio::post(executor, [shared] { std::move(shared->done)(); });
                });
            }
        },
        asio::use_awaitable);
}

} // namespace platform::runtime
