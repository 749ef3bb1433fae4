// What the node's processing pipeline costs for each operation, into a store in a file:
// received operations of unknown origin, their signatures checked by the pipeline's workers
// (as many as the machine has threads, and one); the same operations handed in again, which the
// store holds already; the store's own batched ingest of them, beside; and a publish of the
// node's own through the forge, until the pipeline's result.

#include "corvane/core/topic_log.hpp"
#include "corvane/node/forge.hpp"
#include "corvane/node/processor/pipeline.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "support/operations.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

namespace corvane::node {
namespace {

using platform::runtime::Task;

constexpr std::size_t authors = 10;
constexpr std::size_t per_author = 10'000;
constexpr std::size_t total = authors * per_author;
const core::Topic topic({4});

/// The operations, log after log as a sync session sends them, signed once for every run.
const std::vector<core::Operation>& received() {
    static const auto operations = [] {
        std::vector<core::Operation> out;
        out.reserve(total);
        for (std::size_t a = 0; a < authors; ++a) {
            test_support::LogWriter log{
                core::SigningKey::from_seed({static_cast<platform::Byte>(a + 1)}), topic};
            for (std::size_t i = 0; i < per_author; ++i)
                out.push_back(log.next(R"({"x":12,"y":7,"color_idx":3})"));
        }
        return out;
    }();
    return operations;
}

/// Takes the results in the order of the tickets, as the node's sync intake does, and counts
/// those that did not complete.
Task<void> collect_each(Pipeline pipeline,
                        platform::runtime::QueueReceiver<Pipeline::Ticket> tickets,
                        std::shared_ptr<std::size_t> failed) {
    while (auto ticket = co_await tickets.receive()) {
        const auto done = co_await pipeline.result(*std::move(ticket));
        if (!std::holds_alternative<stream::ingest_outcome::Completed>(done.ingest_outcome()))
            ++*failed;
    }
}

/// Hands the operations in one after another, as the node's sync intake does, and passes the
/// tickets on; the tickets' queue closes when it returns.
Task<void> hand_in_each(Pipeline pipeline, platform::runtime::QueueSender<Pipeline::Ticket> tickets,
                        std::shared_ptr<std::size_t> failed) {
    for (const auto& operation : received()) {
        auto ticket = co_await pipeline.hand_in(stream::ProcessedRecord(operation, topic));
        if (!ticket) {
            ++*failed;
            continue;
        }
        if (!co_await tickets.send(*std::move(ticket)))
            co_return;
    }
}

/// Hands every operation in and waits for all results, with no more results outstanding than
/// the node's sync intake lets be; how many failed.
Task<std::size_t> hand_in_all(Pipeline pipeline) {
    auto [tickets, in_order] =
        platform::runtime::make_bounded_queue<Pipeline::Ticket>(Pipeline::queue_capacity);
    auto failed = std::make_shared<std::size_t>(0);
    const auto collecting =
        platform::runtime::TaskHandle::spawn(co_await boost::asio::this_coro::executor,
                                             collect_each(pipeline, std::move(in_order), failed));
    co_await hand_in_each(pipeline, std::move(tickets), failed);
    co_await collecting.join();
    co_return *failed;
}

class FileStore {
public:
    FileStore() : store(*store::SqliteStore::open({.url = dir.file("bench.db")})) {}
    test_support::TempDir dir;
    store::SqliteStore store;
};

void run_pipeline(benchmark::State& state, std::size_t verification_threads, bool replay) {
    (void)received();
    FileStore file;
    platform::runtime::ActorSpawner sender;
    auto pipeline = Pipeline::spawn(file.store, std::make_shared<PendingResults>(),
                                    {.verification_threads = verification_threads});
    if (replay && sender.block_on(hand_in_all(pipeline)) != 0)
        state.SkipWithError("not stored the first time");
    for (auto _ : state) {
        if (sender.block_on(hand_in_all(pipeline)) != 0)
            state.SkipWithError("an operation failed");
    }
    state.counters["per_iteration"] = total;
}

void pipeline_receive_all_cores(benchmark::State& state) {
    run_pipeline(state, platform::runtime::WorkerPool::hardware_threads(), false);
}
void pipeline_receive_one_core(benchmark::State& state) {
    run_pipeline(state, 1, false);
}
void pipeline_replay_already_stored(benchmark::State& state) {
    run_pipeline(state, platform::runtime::WorkerPool::hardware_threads(), true);
}

void store_batched_ingest(benchmark::State& state) {
    std::vector<stream::IngestItem> items;
    for (const auto& operation : received())
        items.emplace_back(operation, core::topic_log_id(topic), topic);
    FileStore file;
    platform::runtime::ActorSpawner loop;
    for (auto _ : state) {
        // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        loop.block_on([](store::SqliteStore& store, const std::vector<stream::IngestItem>& all,
                         benchmark::State& s) -> Task<void> {
            // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
            for (std::size_t at = 0; at < all.size(); at += 64) {
                const auto results = co_await stream::ingest_operations(
                    store, std::span(all).subspan(at, std::min<std::size_t>(64, all.size() - at)));
                if (!results.back())
                    s.SkipWithError("not stored");
            }
        }(file.store, items, state));
    }
    state.counters["per_iteration"] = total;
}

/// Publishes `count` times, one after the other, each until the pipeline's result; how many did
/// not complete.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::size_t> publish_all(const Forge& forge, const Pipeline& pipeline, std::size_t count) {
    const auto body = message_body(platform::as_bytes(R"({"x":12,"y":7,"color_idx":3})"));
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto operation = co_await forge.create_operation(topic, core::topic_log_id(topic), body,
                                                         topic_extensions(topic, false));
        if (!operation) {
            ++failed;
            continue;
        }
        auto done = co_await pipeline.process(stream::ProcessedRecord(*operation, topic));
        if (!done || !done->is_completed())
            ++failed;
    }
    co_return failed;
}

/// The publishes run one after the other on one loop, as a client's do, so that the figure holds
/// no hop into the benchmark's loop and back.
void forge_publish_until_processed(benchmark::State& state) {
    constexpr std::size_t publishes = 3000;
    FileStore file;
    platform::runtime::ActorSpawner loop;
    const Forge forge(core::SigningKey::from_seed({9}), file.store);
    auto pipeline = Pipeline::spawn(file.store, std::make_shared<PendingResults>());
    for (auto _ : state) {
        if (loop.block_on(publish_all(forge, pipeline, publishes)) != 0)
            state.SkipWithError("not processed");
    }
    state.counters["per_iteration"] = publishes;
}

BENCHMARK(pipeline_receive_all_cores)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pipeline_receive_one_core)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pipeline_replay_already_stored)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(store_batched_ingest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(forge_publish_until_processed)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane::node
