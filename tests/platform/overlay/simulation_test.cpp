#include "simulation.hpp"

#include <gtest/gtest.h>

namespace platform::overlay {
namespace {

using namespace std::chrono_literals;
using simulation::Network;
using simulation::NetworkSettings;

const TopicId topic{ByteArray<32>{7}};

Settings settings_with(Spreading spreading) {
    Settings settings;
    settings.broadcast.spreading = spreading;
    return settings;
}

Bytes payload_of(std::uint64_t n) {
    Bytes bytes(200, 0x5a);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<Byte>(n >> (8 * i));
    return bytes;
}

/// Every node joins through one node that joined before it, and the overlay is given time to
/// settle.
void form(Network& net) {
    net.subscribe(0, topic, {});
    for (std::size_t i = 1; i < net.size(); ++i) {
        net.subscribe(i, topic, {net.random().uniform(0, i - 1)});
        net.run_for(10ms);
    }
    net.run_for(5s);
}

/// The alive nodes that did not deliver `id`, the sender aside.
std::vector<std::size_t> missed(const Network& net, const MessageId& id, std::size_t sender) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < net.size(); ++i)
        if (i != sender && net.alive(i) && !net.delivered(i, id))
            out.push_back(i);
    return out;
}

struct Spread {
    double transmissions_per_delivery;
    std::size_t incomplete_messages;
};

/// Sends `count` messages from random nodes, one every 100 ms, and measures them once the tree
/// has formed from the first few.
Spread measure(Network& net, std::size_t count, std::uint64_t first) {
    std::size_t incomplete = 0;
    const std::size_t warm_up = 5;
    std::uint64_t sent_before = 0, delivered_before = 0;
    for (std::size_t m = 0; m < count; ++m) {
        if (m == warm_up) {
            sent_before = net.payloads_sent();
            delivered_before = net.deliveries();
        }
        const auto sender = net.random_alive();
        const auto id = net.broadcast(sender, topic, payload_of(first + m));
        net.run_for(1s);
        incomplete += missed(net, id, sender).empty() ? 0 : 1;
    }
    const double sent = static_cast<double>(net.payloads_sent() - sent_before);
    const double delivered = static_cast<double>(net.deliveries() - delivered_before);
    return {sent / delivered, incomplete};
}

TEST(Simulation, EveryMessageReachesEveryNodeAndTheTreeCostsFarLessThanAFlood) {
    NetworkSettings lossy;
    lossy.loss = 0.02;
    Network tree(300, 11, settings_with(Spreading::tree), lossy);
    Network flood(300, 11, settings_with(Spreading::flood), lossy);
    form(tree);
    form(flood);
    const auto on_tree = measure(tree, 30, 0);
    const auto on_flood = measure(flood, 30, 0);
    EXPECT_EQ(on_tree.incomplete_messages, 0u);
    EXPECT_EQ(on_flood.incomplete_messages, 0u);
    std::printf("payload transmissions per delivery: tree %.3f, flood %.3f\n",
                on_tree.transmissions_per_delivery, on_flood.transmissions_per_delivery);
    EXPECT_LE(on_tree.transmissions_per_delivery, 1.3);
    EXPECT_GE(on_flood.transmissions_per_delivery, 3.0);
}

TEST(Simulation, DeliveryIsCompleteAgainWithinTheRepairTimersAfterAFifthLeaves) {
    Network net(250, 23, settings_with(Spreading::tree));
    form(net);
    ASSERT_EQ(measure(net, 10, 0).incomplete_messages, 0u);
    for (std::size_t left = 0; left < net.size() / 5;) {
        const auto victim = net.random_alive();
        net.kill(victim);
        ++left;
    }
    // The breaks are noticed, lost neighbours are replaced from the passive views within a
    // neighbour request's time-out, and the tree grafts over announcing links.
    const auto& b = Settings{}.broadcast;
    const auto& m = Settings{}.membership;
    net.run_for(NetworkSettings{}.failure_detection + m.neighbor_request_timeout * 2);
    const auto sender = net.random_alive();
    const auto id = net.broadcast(sender, topic, payload_of(1000));
    net.run_for(NetworkSettings{}.max_latency * 12 + b.graft_timeout_1 + b.graft_timeout_2 * 4);
    EXPECT_EQ(missed(net, id, sender), std::vector<std::size_t>{});
    EXPECT_EQ(measure(net, 10, 2000).incomplete_messages, 0u);
}

TEST(Simulation, ChurnKeepsDeliveryCompleteForTheNodesThatStay) {
    NetworkSettings lossy;
    lossy.loss = 0.05;
    Network net(200, 31, settings_with(Spreading::tree), lossy);
    form(net);
    // Every 200 ms a node leaves and a new one joins through a random node.
    std::size_t incomplete = 0;
    for (std::uint64_t round = 0; round < 40; ++round) {
        net.kill(net.random_alive());
        const auto fresh = net.add_node();
        net.subscribe(fresh, topic, {net.random_alive(fresh)});
        const auto sender = net.random_alive(fresh);
        const auto id = net.broadcast(sender, topic, payload_of(round));
        net.run_for(200ms);
        net.run_for(1s);
        // Nodes that left meanwhile and the newest one aside, everyone has it.
        auto misses = missed(net, id, sender);
        std::erase(misses, fresh);
        incomplete += misses.empty() ? 0 : 1;
    }
    EXPECT_EQ(incomplete, 0u);
}

std::pair<ByteArray<32>, std::uint64_t> run_scenario(std::uint64_t seed) {
    NetworkSettings lossy;
    lossy.loss = 0.05;
    Network net(120, seed, settings_with(Spreading::tree), lossy);
    form(net);
    measure(net, 5, 0);
    for (int i = 0; i < 10; ++i)
        net.kill(net.random_alive());
    measure(net, 5, 100);
    return {net.digest(), net.payloads_sent()};
}

TEST(Simulation, ARunReplaysBitForBitFromItsSeed) {
    const auto first = run_scenario(5);
    const auto again = run_scenario(5);
    const auto other = run_scenario(6);
    EXPECT_EQ(first, again);
    EXPECT_NE(first.first, other.first);
}

} // namespace
} // namespace platform::overlay
