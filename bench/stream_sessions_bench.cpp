// Topic streams of two nodes that sync over QUIC, each on the loopback of the network namespace
// the benchmark runs in (unshare -rn, with lo up):
// - Catching up: 100,000 operations of 10 authors stored on a node in a process of its own; the
//   benchmark's process opens a topic stream of the topic from the start on its node, and the
//   figure is per operation, from the opening until the stream's consumer has the last one
//   received, verified, stored and delivered. Beside it the peak memory of the receiving
//   process, which must not grow with the log's length.
// - Publish to delivery: each node has a stream of the topic and their sessions are up; one
//   publishes through its forge, as the facade does, and the other's stream delivers. The figure
//   is the median of single latencies, each waited for before the next publish, measured on the
//   publisher's loop: the last step is the hop from the receiving node's loop to it.

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "support/bench_nodes.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::node {
namespace {

namespace rt = platform::runtime;
using bench_support::BenchNode;
using rt::Task;
using streams::TopicStream;

constexpr std::size_t authors = 10;
constexpr std::size_t catch_up_length = 100'000;
constexpr std::size_t publishes = 200;
constexpr auto patience = std::chrono::minutes(5);
const core::Topic topic(platform::ByteArray<32>{0x6a});
const core::NetworkId network(platform::ByteArray<32>{0x6b});
constexpr std::string_view message_text = R"({"x":12,"y":34,"color_idx":5})";
const platform::Bytes message(message_text.begin(), message_text.end());

/// A node of the benchmark's network over the database file `database`.
NodeBuilder in_network(const std::string& database) {
    NodeBuilder builder;
    builder.network_id(network).database_url("sqlite:" + database);
    return builder;
}

/// One of the catch-up's nodes. Its key and port are fixed, so that each process introduces the
/// other's node without asking it; the namespace is the benchmark's own.
struct Peer {
    platform::Byte seed;
    std::uint16_t port;

    core::SigningKey key() const { return core::SigningKey::from_seed({seed}); }
    core::VerifyingKey id() const { return key().verifying_key(); }
    addrs::TransportInfo transport_info() const {
        const platform::addressing::SocketAddress address{boost::asio::ip::address_v4::loopback(),
                                                          port};
        return addrs::UnsignedTransportInfo::from_address(
            {{net::endpoint_id_of(id()), {}, {address}, {}}});
    }

    /// Starts this node over `database` and introduces `other` to it.
    std::unique_ptr<BenchNode> start(const std::string& database, const Peer& other) const {
        auto builder = in_network(database);
        builder.signing_key(key()).bind_port_v4(port);
        auto node = std::make_unique<BenchNode>(std::move(builder));
        if (!bench_support::introduce(*node, other.id(), other.transport_info(), topic))
            platform::invariant_broken("a benchmark node took no introduction");
        return node;
    }
};
const Peer holder{0xa1, 47'101};
const Peer receiver{0xa2, 47'102};

/// The holding process: writes the log, starts its node following the topic's sync, says so on
/// `ready` and serves until `stop` closes.
[[noreturn]] void hold(int ready, int stop) {
    {
        const auto body = message_body(message);
        bench_support::Holding holding(
            topic, authors, catch_up_length,
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        auto node = holder.start(holding.path(), receiver);
        auto held = node->loop.block_on(node->node->network().log_sync().subscribe(topic, true));
        const char up = 1;
        if (held && ::write(ready, &up, 1) == 1) {
            char ignored = 0;
            while (::read(stop, &ignored, 1) < 0 && errno == EINTR) {
            }
        }
    }
    ::_exit(0);
}

/// Whether this process runs one thread alone, so that a child forked off it may start its own.
bool single_threaded() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:"))
            return std::stoul(line.substr(8)) == 1;
    }
    return false;
}

/// The peak resident size of this process in KiB, since its start or the last reset.
std::size_t peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stoul(line.substr(6));
    }
    return 0;
}

/// Lowers the peak to what the process holds now, so that an earlier benchmark's is not counted.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// Whether the holder said within the patience that it serves.
bool holder_up(int ready) {
    pollfd wait{ready, POLLIN, 0};
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(patience);
    int polled = 0;
    while ((polled = ::poll(&wait, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
    }
    char up = 0;
    return polled == 1 && ::read(ready, &up, 1) == 1;
}

/// How many operations the receiving stream delivered, and why it stopped short of all.
struct Received {
    std::size_t operations = 0;
    std::string shortfall;
};

/// The text of a failed operation's ingest or prune error.
std::string failure_text(const streams::stream_item::ProcessingFailed& failed) {
    if (const auto* ingest = std::get_if<stream::IngestError>(&failed.failure))
        return ingest->message();
    return std::get<std::string>(failed.failure);
}

/// Opens the topic's stream from the start and takes items until `expected` operations are
/// delivered, or one fails: every operation the holder serves is sound.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Received> receive_all(const Node& node, std::size_t expected) {
    auto stream = co_await node.stream_from(topic, streams::stream_from::Start{});
    if (!stream)
        co_return Received{0, stream.error().message()};
    Received received;
    while (received.operations < expected) {
        auto item = co_await stream->next();
        if (!item) {
            received.shortfall = "the stream ended";
            break;
        }
        if (std::holds_alternative<streams::stream_item::Processed>(*item))
            ++received.operations;
        if (const auto* failed = std::get_if<streams::stream_item::ProcessingFailed>(&*item)) {
            received.shortfall = "an operation failed: " + failure_text(*failed);
            break;
        }
    }
    co_return received;
}

void stream_catch_up(benchmark::State& state) {
    if (!single_threaded()) {
        state.SkipWithError("the holding node's process is forked off: run with one thread");
        return;
    }
    std::size_t peak_kib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int ready[2];
        int stop[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipes");
            break;
        }
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            hold(ready[1], stop[0]);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        reset_peak();
        bool up = false;
        Received received{0, "no figure within the patience"};
        {
            test_support::TempDir dir;
            auto node = receiver.start(dir.file("receiver.db"), holder);
            up = child > 0 && holder_up(ready[0]);
            if (up) {
                state.ResumeTiming();
                received = node->loop
                               .block_on(rt::with_timeout(receive_all(*node->node, catch_up_length),
                                                          patience))
                               .value_or(received);
                state.PauseTiming();
            }
            peak_kib = peak_resident_kib();
        }
        ::close(stop[1]);
        ::close(ready[0]);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        state.ResumeTiming();
        if (!up) {
            state.SkipWithError("the holding process did not come up");
            break;
        }
        if (received.operations != catch_up_length) {
            const auto reason = "the receiving stream stopped after " +
                                std::to_string(received.operations) +
                                " operations: " + received.shortfall;
            state.SkipWithError(reason.c_str());
            break;
        }
    }
    state.counters["per_iteration"] = static_cast<double>(catch_up_length);
    state.counters["peak_mib"] = static_cast<double>(peak_kib) / 1024.0;
}
BENCHMARK(stream_catch_up)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Takes items until the stream reports a session whose initial sync finished without error.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> session_up(TopicStream& stream) {
    while (auto item = co_await stream.next()) {
        const auto* ended = std::get_if<streams::stream_event::SyncEnded>(&*item);
        if (ended && !ended->error)
            co_return true;
    }
    co_return false;
}

/// Takes items until the operation `hash` is delivered; false when the stream ends first.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> delivered(TopicStream& stream, core::Hash hash) {
    while (auto item = co_await stream.next()) {
        const auto* processed = std::get_if<streams::stream_item::Processed>(&*item);
        if (processed && processed->record.operation().hash == hash)
            co_return true;
    }
    co_return false;
}

/// Publishes `count` messages on `from`, each once the one before has reached `to`'s consumer,
/// and the latency of each; none when one failed.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::vector<std::chrono::nanoseconds>>
publish_one_by_one(const Forge& forge, TopicStream& from, TopicStream& to, std::size_t count) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    std::vector<std::chrono::nanoseconds> latencies;
    for (std::size_t i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto hash = co_await forge.publish(from, message);
        if (!hash || !co_await rt::with_timeout(delivered(to, *hash), patience))
            co_return std::vector<std::chrono::nanoseconds>{};
        latencies.push_back(std::chrono::steady_clock::now() - start);
        // The publisher's own stream delivers it too; its consumer keeps up.
        if (!co_await rt::with_timeout(delivered(from, *hash), patience))
            co_return std::vector<std::chrono::nanoseconds>{};
    }
    co_return latencies;
}

void stream_publish_to_delivery(benchmark::State& state) {
    for (auto _ : state) {
        test_support::TempDir dir;
        BenchNode publisher(in_network(dir.file("publisher.db")));
        BenchNode subscriber(in_network(dir.file("subscriber.db")));
        if (!bench_support::introduce(publisher, subscriber, topic) ||
            !bench_support::introduce(subscriber, publisher, topic)) {
            state.SkipWithError("the nodes could not be introduced");
            break;
        }
        auto from = publisher.loop.block_on(
            publisher.node->stream_from(topic, streams::stream_from::Start{}));
        auto to = subscriber.loop.block_on(
            subscriber.node->stream_from(topic, streams::stream_from::Start{}));
        if (!from || !to ||
            !publisher.loop.block_on(rt::with_timeout(session_up(*from), patience))
                 .value_or(false) ||
            !subscriber.loop.block_on(rt::with_timeout(session_up(*to), patience))
                 .value_or(false)) {
            state.SkipWithError("the streams' sessions did not come up");
            break;
        }
        auto latencies = publisher.loop.block_on(
            publish_one_by_one(publisher.node->forge(), *from, *to, publishes));
        if (latencies.size() != publishes) {
            state.SkipWithError("a publish was not delivered");
            break;
        }
        auto middle = latencies.begin() + static_cast<std::ptrdiff_t>(publishes / 2);
        std::nth_element(latencies.begin(), middle, latencies.end());
        state.SetIterationTime(std::chrono::duration<double>(*middle).count());
    }
}
BENCHMARK(stream_publish_to_delivery)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace corvane::node
