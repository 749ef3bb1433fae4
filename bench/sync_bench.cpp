// What catching up costs the receiving side: one node holds 100,000 operations of 10 authors on
// one topic, the other none; each runs its topic log sync on a loop of its own over a socket
// pair. The figure is per received operation: framing and decoding, the hash, the checks of the
// operation alone (its signature among them) and the event to the consumer, which only counts
// what arrives. Storing what arrived is the ingest's, and its benchmark's.

#include "corvane/sync/protocols/topic_log_sync.hpp"
#include "platform/runtime/loop.hpp"
#include "support/operations.hpp"
#include "support/socket_stream.hpp"
#include "support/stored_operations.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <thread>

namespace corvane::sync {
namespace {

using platform::runtime::Task;

constexpr std::size_t authors = 10;
constexpr std::size_t per_author = 10'000;
const core::Topic topic(platform::ByteArray<32>{0x5b});

/// The node that holds everything, made once: signing 100,000 operations takes a while.
class Source {
public:
    Source() : store_(*store::SqliteStore::open({.url = dir_.file("source.db")})) {
        platform::runtime::ActorSpawner loop;
        for (std::size_t a = 0; a < authors; ++a) {
            test_support::LogWriter log(
                core::SigningKey::from_seed({static_cast<platform::Byte>(a + 1)}), topic);
            std::vector<core::Operation> operations;
            for (std::size_t i = 0; i < per_author; ++i)
                operations.push_back(log.next(R"({"x":12,"y":34,"color_idx":5})"));
            auto stored = test_support::store_in_topic(store_, operations, topic, loop);
            if (!stored)
                platform::invariant_broken("the benchmark's source store refused its operations");
        }
    }

    store::SqliteStore& store() { return store_; }

private:
    test_support::TempDir dir_;
    store::SqliteStore store_;
};

/// Reads the receiving node's events until its session ends; the operations that arrived.
Task<std::size_t> count_received(platform::runtime::BroadcastReceiver<SyncEvent> events) {
    std::size_t received = 0;
    for (;;) {
        auto event = co_await events.receive();
        if (!event)
            co_return received; // a lag loses operations: the count then falls short
        if (std::holds_alternative<sync_event::OperationReceived>(*event))
            ++received;
        if (std::holds_alternative<sync_event::SyncFinished>(*event) ||
            std::holds_alternative<sync_event::SyncFailed>(*event))
            co_return received;
    }
}

/// The operations that the receiving node's session took in, or none when it failed.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::size_t> receive_all(TopicLogSyncConfig config, test_support::SocketStream& end,
                              platform::runtime::BroadcastReceiver<SyncEvent> events) {
    using namespace boost::asio::experimental::awaitable_operators;
    TopicLogSyncWriter writer(*end.send);
    TopicLogSyncReader reader(*end.recv);
    auto [outcome, received] = co_await (TopicLogSync::run(std::move(config), writer, reader) &&
                                         count_received(std::move(events)));
    co_return outcome ? received : 0;
}

void sync_catch_up(benchmark::State& state) {
    static Source source;
    platform::runtime::ActorSpawner sending_loop;
    platform::runtime::ActorSpawner receiving_loop;
    auto empty = *store::SqliteStore::open({});
    const auto verifiers = std::make_shared<platform::runtime::WorkerPool>(
        platform::runtime::WorkerPool::hardware_threads());
    for (auto _ : state) {
        auto [sending_end, receiving_end] =
            test_support::make_socket_pair(sending_loop.executor(), receiving_loop.executor());
        auto [sender_events, kept] = platform::runtime::make_broadcast<SyncEvent>(2048);
        auto [receiver_events, consumer] = platform::runtime::make_broadcast<SyncEvent>(2048);
        std::thread sender([&, &end = sending_end] {
            TopicLogSyncWriter writer(*end.send);
            TopicLogSyncReader reader(*end.recv);
            auto sent = sending_loop.block_on(TopicLogSync::run(
                {std::nullopt, source.store(), sender_events, verifiers, topic}, writer, reader));
            if (!sent)
                platform::invariant_broken("the sending side of the benchmark failed");
        });
        const auto received = receiving_loop.block_on(
            receive_all({std::nullopt, empty, receiver_events, verifiers, topic}, receiving_end,
                        std::move(consumer)));
        sender.join();
        if (received != authors * per_author) {
            state.SkipWithError("the receiving side did not get every operation");
            break;
        }
    }
    state.counters["per_iteration"] = static_cast<double>(authors * per_author);
}
BENCHMARK(sync_catch_up)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvane::sync
