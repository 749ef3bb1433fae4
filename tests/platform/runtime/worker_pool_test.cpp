#include "platform/runtime/loop.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace platform::runtime {
namespace {

/// Runs `count` pieces on `pool` from a task on `loop`; how often each ran, and whether the task
/// went on on its own loop's thread.
struct Spread {
    std::vector<int> runs;
    bool resumed_on_loop;
};

Spread spread(ActorSpawner& loop, WorkerPool& pool, std::size_t count) {
    std::vector<std::atomic<int>> ran(count);
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    const bool on_loop = loop.block_on([](WorkerPool& workers, std::vector<std::atomic<int>>& each,
                                          std::size_t pieces) -> Task<bool> {
        // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
        const auto loop_thread = std::this_thread::get_id();
        co_await workers.for_each(
            pieces, [&each](std::size_t i) { each[i].fetch_add(1, std::memory_order_relaxed); });
        co_return std::this_thread::get_id() == loop_thread;
    }(pool, ran, count));
    Spread out{{}, on_loop};
    for (const auto& piece : ran)
        out.runs.push_back(piece.load());
    return out;
}

TEST(WorkerPool, RunsEachPieceOnceAndResumesTheCallerOnItsLoop) {
    ActorSpawner loop;
    for (const std::size_t threads : {1, 4, 16}) {
        WorkerPool pool(threads);
        // Fewer pieces than workers, as many, and many more, over and over: a lost or doubled
        // piece, or a caller resumed twice or never, shows in some round.
        for (const std::size_t count : {0, 1, 2, 3, 4, 16, 64, 1000}) {
            for (int round = 0; round < 20; ++round) {
                const auto result = spread(loop, pool, count);
                ASSERT_EQ(result.runs, std::vector<int>(count, 1))
                    << threads << " workers, " << count << " pieces, round " << round;
                ASSERT_TRUE(result.resumed_on_loop);
            }
        }
    }
}

} // namespace
} // namespace platform::runtime
