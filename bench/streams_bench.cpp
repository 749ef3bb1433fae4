// What a topic stream's replay costs for each operation: 100,000 stored operations of ten
// authors, replayed through an opening from the start, each through the pipeline and delivered
// to the stream's consumer. The node binds loopback only and discovers nobody on the local
// network; run it inside a network namespace of its own (unshare -rn, with lo up).

#include "corvane/core/topic_log.hpp"
#include "corvane/node/node_builder.hpp"
#include "platform/runtime/loop.hpp"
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

std::vector<core::Operation> stored_operations() {
    const auto body = message_body(platform::as_bytes(R"({"x":12,"y":7,"color_idx":3})"));
    const std::string_view payload(reinterpret_cast<const char*>(body.data()), body.size());
    std::vector<core::Operation> out;
    out.reserve(total);
    for (std::size_t a = 0; a < authors; ++a) {
        test_support::LogWriter log{
            core::SigningKey::from_seed({static_cast<platform::Byte>(a + 1)}), topic};
        for (std::size_t i = 0; i < per_author; ++i)
            out.push_back(log.next(payload));
    }
    return out;
}

/// Opens the stream from the start and takes every item until the replay's end; how many
/// operations it delivered.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::size_t> replay_all(const Node& node) {
    auto stream = co_await node.stream_from(topic, streams::stream_from::Start{});
    if (!stream)
        co_return 0;
    std::size_t delivered = 0;
    while (auto item = co_await stream->next()) {
        if (std::holds_alternative<streams::stream_item::Processed>(*item))
            ++delivered;
        if (std::holds_alternative<streams::stream_event::ReplayEnded>(*item))
            break;
    }
    co_return delivered;
}

void replay_from_start(benchmark::State& state, AckPolicy policy) {
    test_support::TempDir dir;
    platform::runtime::ActorSpawner loop;
    NodeBuilder builder;
    builder.bind_ip_v4(boost::asio::ip::address_v4::loopback())
        .bind_ip_v6(boost::asio::ip::address_v6::loopback())
        .mdns_mode(net::MdnsDiscoveryMode::Disabled)
        .ack_policy(policy)
        .database_url(dir.file("bench.db"));
    auto node = loop.block_on(std::move(builder).spawn());
    if (!node) {
        state.SkipWithError(node.error().message().c_str());
        return;
    }
    const auto operations = stored_operations();
    auto store = node->store();
    auto stored = loop.block_on(
        store.transaction([&](store::Transaction& transaction) -> store::StoreResult<void> {
            for (const auto& operation : operations) {
                if (auto added = transaction.add_topic_log(topic, operation.header.verifying_key,
                                                           core::topic_log_id(topic));
                    !added)
                    return added;
                if (auto inserted = transaction.insert_operation(operation); !inserted)
                    return inserted;
            }
            return {};
        }));
    if (!stored) {
        state.SkipWithError("not stored");
        return;
    }
    for (auto _ : state) {
        if (loop.block_on(replay_all(*node)) != total)
            state.SkipWithError("not everything was delivered");
    }
    state.counters["per_iteration"] = total;
}

/// Each operation acknowledged before it is delivered, as the node does by default.
void stream_replay_from_start(benchmark::State& state) {
    replay_from_start(state, AckPolicy::Automatic);
}
/// The same without the acknowledgements: what the pipeline's round trips cost alone.
void stream_replay_from_start_unacknowledged(benchmark::State& state) {
    replay_from_start(state, AckPolicy::Explicit);
}

BENCHMARK(stream_replay_from_start)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(stream_replay_from_start_unacknowledged)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corvane::node
