// A 200-byte broadcast reaching all of twelve gossip layers on loopback QUIC: the time until the
// last of the eleven others has it, and the payload transmissions per delivery, along the
// broadcast tree and, in the same run, by a flood over the same kind of overlay.

#include "platform/overlay/gossip.hpp"
#include "platform/overlay/gossip_cluster.hpp"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace platform;
using namespace platform::overlay;
using platform::overlay::testing::Cluster;
using platform::overlay::testing::Collector;

const TopicId topic{ByteArray<32>{0x42}};
constexpr std::size_t nodes = 12;

/// Twelve nodes, each joined through the one before it, whose tree has formed from a first few
/// messages.
class Formed {
public:
    explicit Formed(Spreading spreading) : cluster_(nodes, settings_for(spreading)) {
        cluster_.start(0, topic, {});
        for (std::size_t i = 1; i < nodes; ++i)
            cluster_.start(i, topic, {i - 1});
        std::vector<std::size_t> all(nodes);
        for (std::size_t i = 0; i < nodes; ++i)
            all[i] = i;
        if (!cluster_.wait_until_joined(all))
            throw std::runtime_error("the overlay did not form");
        for (int i = 0; i < 24; ++i)
            send_and_wait();
    }

    /// One broadcast from the next node in turn, waited for at all the others; false when it
    /// did not arrive within the patience.
    bool send_and_wait() {
        const auto from = sent_ % nodes;
        Bytes payload(200, 0x5a);
        for (int i = 0; i < 8; ++i)
            payload[i] = static_cast<Byte>(sent_ >> (8 * i));
        ++sent_;
        if (!cluster_.broadcast(from, std::move(payload)))
            return false;
        for (std::size_t i = 0; i < nodes; ++i) {
            if (i == from)
                continue;
            ++expected_[i];
            const auto want = expected_[i];
            if (!cluster_.node(i).collector->wait(
                    [&](Collector& c) { return c.received_.size() >= want; }, Cluster::patience))
                return false;
        }
        return true;
    }

    Counters counters() {
        Counters sum;
        for (std::size_t i = 0; i < nodes; ++i) {
            const auto c = cluster_.node(i).gossip->counters();
            sum.payloads_sent += c.payloads_sent;
            sum.deliveries += c.deliveries;
        }
        return sum;
    }

private:
    static Settings settings_for(Spreading spreading) {
        Settings settings;
        settings.broadcast.spreading = spreading;
        return settings;
    }

    Cluster cluster_;
    std::uint64_t sent_ = 0;
    std::array<std::size_t, nodes> expected_{};
};

void reach_twelve(benchmark::State& state, Spreading spreading) {
    Formed formed(spreading);
    const auto before = formed.counters();
    for (auto _ : state) {
        if (!formed.send_and_wait()) {
            state.SkipWithError("a broadcast did not reach every node");
            return;
        }
    }
    const auto after = formed.counters();
    state.counters["payloads_per_delivery"] =
        static_cast<double>(after.payloads_sent - before.payloads_sent) /
        static_cast<double>(after.deliveries - before.deliveries);
}

void gossip_tree_reach_twelve(benchmark::State& state) {
    reach_twelve(state, Spreading::tree);
}
void gossip_flood_reach_twelve(benchmark::State& state) {
    reach_twelve(state, Spreading::flood);
}
BENCHMARK(gossip_tree_reach_twelve)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(gossip_flood_reach_twelve)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
