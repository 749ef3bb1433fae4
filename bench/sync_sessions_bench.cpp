// What catching up through the sync sessions costs the receiving node: two nodes, each started
// through the node's start on the loopback of a network namespace of the benchmark's own, one
// holding a topic's operations of 10 authors and the other none. The receiving node follows the
// topic; its sessions find the holder through the topic's sync overlay, connect over QUIC and
// catch up. The figure is per received operation, from the subscription to the last operation's
// event; the node's start and the peers' introduction are left out. Beside it, how much the
// process grew meanwhile, both nodes together: it must not grow with the log's length.

#include "support/bench_nodes.hpp"

#include <benchmark/benchmark.h>
#include <fstream>
#include <map>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::node {
namespace {

namespace rt = platform::runtime;

constexpr std::size_t authors = 10;
constexpr auto patience = std::chrono::minutes(5);
const core::Topic topic(platform::ByteArray<32>{0x5c});
const core::NetworkId network(platform::ByteArray<32>{0x5d});

/// Moves the process into a user and network namespace of its own with loopback up, so that the
/// nodes reach nothing but each other. Only a process with one thread may do so: it runs before
/// the first node starts. The reason it failed, or nothing.
std::optional<std::string> enter_own_network() {
    static const std::optional<std::string> failure = []() -> std::optional<std::string> {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return std::string("cannot make a user and network namespace: ") + std::strerror(errno);
        const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = socket >= 0 && ::ioctl(socket, SIOCGIFFLAGS, &request) == 0 &&
                        (request.ifr_flags |= IFF_UP, ::ioctl(socket, SIOCSIFFLAGS, &request) == 0);
        if (socket >= 0)
            ::close(socket);
        if (!up)
            return std::string("cannot bring up loopback: ") + std::strerror(errno);
        return std::nullopt;
    }();
    return failure;
}

/// A node of the benchmark's network, holding the database file when one is given.
std::unique_ptr<bench_support::BenchNode> bench_node(std::optional<std::string> database) {
    NodeBuilder builder;
    builder.network_id(network);
    if (database)
        builder.database_url("sqlite:" + *database);
    return std::make_unique<bench_support::BenchNode>(std::move(builder));
}

rt::Task<bool> count_received(net::SyncEventReceiver events, std::size_t expected) {
    std::size_t received = 0;
    while (received < expected) {
        auto event = co_await events.receive();
        if (!event)
            co_return false; // a lag loses operations: the count would fall short
        if (std::holds_alternative<sync::sync_event::OperationReceived>(event->event))
            ++received;
    }
    co_return true;
}

std::size_t resident_kib() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

void sync_sessions_catch_up(benchmark::State& state) {
    if (const auto failure = enter_own_network()) {
        state.SkipWithError(failure->c_str());
        return;
    }
    const auto length = static_cast<std::size_t>(state.range(0));
    static std::map<std::size_t, bench_support::Holding> holdings;
    const auto& holding =
        holdings.try_emplace(length, topic, authors, length, R"({"x":12,"y":34,"color_idx":5})")
            .first->second;
    std::size_t growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto holder = bench_node(holding.path());
        auto learner = bench_node(std::nullopt);
        if (!bench_support::introduce(*holder, *learner, topic) ||
            !bench_support::introduce(*learner, *holder, topic)) {
            state.SkipWithError("the nodes could not be introduced");
            break;
        }
        std::optional<net::SyncHandle> held;
        if (auto subscribed =
                holder->loop.block_on(holder->node->network().log_sync().subscribe(topic, true)))
            held.emplace(*std::move(subscribed));
        const auto before = resident_kib();
        state.ResumeTiming();

        bool caught_up = false;
        std::optional<net::SyncHandle> learning;
        if (auto subscribed =
                learner->loop.block_on(learner->node->network().log_sync().subscribe(topic, true)))
            learning.emplace(*std::move(subscribed));
        if (held && learning) {
            if (auto events = learner->loop.block_on(learning->events())) {
                caught_up = learner->loop
                                .block_on(rt::with_timeout(
                                    count_received(*std::move(events), length), patience))
                                .value_or(false);
            }
        }

        state.PauseTiming();
        const auto after = resident_kib();
        growth = std::max(growth, after - std::min(before, after));
        learning.reset();
        held.reset();
        learner.reset();
        holder.reset();
        state.ResumeTiming();
        if (!caught_up) {
            state.SkipWithError("the learner did not receive every operation");
            break;
        }
    }
    state.counters["per_iteration"] = static_cast<double>(length);
    state.counters["growth_kib"] = static_cast<double>(growth);
}
BENCHMARK(sync_sessions_catch_up)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace corvane::node
