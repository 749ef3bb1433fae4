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
            // Each worker takes the next piece not yet taken, so that a worker that wakes late
            // finds the work done by the others instead of holding up the call, and the one
            // that finishes the last piece resumes the caller, on the caller's own loop. The
            // caller wakes one worker and each wakes the next: a wake-up costs its waker more
            // than a piece's share of the call, and the caller has work of its own.
            struct Shared : std::enable_shared_from_this<Shared> {
                Shared(asio::thread_pool& workers, std::function<void(std::size_t)> work,
                       std::size_t pieces, std::size_t runs, decltype(handler) resume)
                    : pool(&workers), piece(std::move(work)), count(pieces), unstarted(runs),
                      done(std::move(resume)) {}

                void take() {
                    if (unstarted.fetch_sub(1, std::memory_order_relaxed) > 1 &&
                        next.load(std::memory_order_relaxed) < count) {
                        asio::post(*pool, [self = this->shared_from_this()] { self->take(); });
                    }
                    std::size_t ran = 0;
                    for (auto i = next.fetch_add(1, std::memory_order_relaxed); i < count;
                         i = next.fetch_add(1, std::memory_order_relaxed)) {
                        piece(i);
                        ++ran;
                    }
                    if (ran == 0 ||
                        finished.fetch_add(ran, std::memory_order_acq_rel) + ran != count)
                        return;
                    auto executor = asio::get_associated_executor(done);
                    asio::post(executor,
                               [self = this->shared_from_this()] { std::move(self->done)(); });
                }

                asio::thread_pool* pool;
                std::function<void(std::size_t)> piece;
                std::size_t count;
                std::atomic<std::size_t> unstarted;
                std::atomic<std::size_t> next{0};
                std::atomic<std::size_t> finished{0};
                decltype(handler) done;
            };
            auto shared = std::make_shared<Shared>(pool_->pool, std::move(piece), count, runs,
                                                   std::move(handler));
            asio::post(pool_->pool, [shared] { shared->take(); });
        },
        asio::use_awaitable);
}

} // namespace platform::runtime
