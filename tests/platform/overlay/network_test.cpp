#include "gossip_cluster.hpp"
#include "platform/overlay/frame_codec.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>

namespace platform::overlay {
namespace {

using namespace std::chrono_literals;
using test_support::inside_namespace_with_loopback;
using testing::Cluster;
using testing::Collector;

const TopicId topic{ByteArray<32>{42}};

Bytes payload_of(std::size_t n, std::size_t size = 200) {
    Bytes bytes(size, static_cast<Byte>(n));
    bytes[0] = static_cast<Byte>(n >> 8);
    return bytes;
}

std::vector<std::size_t> all(std::size_t n) {
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = i;
    return out;
}

/// Twelve nodes, each joining through the one started before it.
void start_twelve(Cluster& cluster) {
    cluster.start(0, topic, {});
    for (std::size_t i = 1; i < cluster.size(); ++i)
        cluster.start(i, topic, {i - 1});
    ASSERT_TRUE(cluster.wait_until_joined(all(cluster.size())));
}

bool has_payload(Collector& c, const Bytes& payload) {
    return std::ranges::any_of(c.received_,
                               [&](const event::Received& r) { return *r.content == payload; });
}

TEST(Network, TwelveNodesReceiveEachOthersBroadcastsAndRefuseOversizePayloads) {
    if (!inside_namespace_with_loopback())
        return;
    Cluster cluster(12);
    start_twelve(cluster);
    for (std::size_t i = 0; i < cluster.size(); ++i)
        ASSERT_TRUE(cluster.broadcast(i, payload_of(i)));
    // Oversize is refused at once, and the handle goes on working.
    const auto oversize = cluster.broadcast(3, Bytes(Settings{}.max_message_size + 1));
    ASSERT_FALSE(oversize);
    EXPECT_TRUE(oversize.error().is<gossip_error::TooLarge>());
    ASSERT_TRUE(cluster.broadcast(3, payload_of(100)));

    for (std::size_t i = 0; i < cluster.size(); ++i) {
        auto& node = cluster.node(i);
        // The numbers of the payloads it is still to receive.
        const auto missing = [&](Collector& c) {
            std::vector<std::size_t> numbers;
            for (std::size_t from = 0; from < cluster.size(); ++from)
                if (from != i && !has_payload(c, payload_of(from)))
                    numbers.push_back(from);
            if (i != 3 && !has_payload(c, payload_of(100)))
                numbers.push_back(100);
            return numbers;
        };
        EXPECT_TRUE(node.collector->wait([&](Collector& c) { return missing(c).empty(); },
                                         Cluster::patience))
            << "node " << i << " misses payloads "
            << ::testing::PrintToString(node.collector->locked(missing));
        node.collector->locked([&](Collector& c) {
            // Its own broadcast never comes back; each payload arrives once, from a neighbour
            // proven by its connection.
            EXPECT_FALSE(has_payload(c, payload_of(i)));
            EXPECT_EQ(c.received_.size(), cluster.size() - 1 + (i == 3 ? 0 : 1));
            for (const auto& r : c.received_) {
                EXPECT_NE(r.delivered_from, node.id());
                EXPECT_TRUE(std::holds_alternative<Swarm>(r.scope));
            }
            return 0;
        });
    }
}

TEST(Network, ANodeThatLeavesGoesDownAtItsNeighbours) {
    if (!inside_namespace_with_loopback())
        return;
    Cluster cluster(12);
    start_twelve(cluster);
    auto& leaving = cluster.node(11);
    const auto neighbors = leaving.collector->locked([](Collector& c) { return c.neighbors_; });
    ASSERT_FALSE(neighbors.empty());
    cluster.stop(leaving);
    EXPECT_TRUE(leaving.collector->locked([](Collector& c) { return c.ended_; }));
    for (std::size_t i = 0; i < 11; ++i) {
        auto& node = cluster.node(i);
        if (!neighbors.contains(node.id()))
            continue;
        EXPECT_TRUE(node.collector->wait(
            [&](Collector& c) {
                return std::ranges::find(c.downs_, leaving.id()) != c.downs_.end() &&
                       !c.neighbors_.contains(leaving.id());
            },
            Cluster::patience))
            << "node " << i;
    }
    // The overlay goes on without it.
    ASSERT_TRUE(cluster.broadcast(0, payload_of(7)));
    for (std::size_t i = 1; i < 11; ++i)
        EXPECT_TRUE(cluster.node(i).collector->wait(
            [&](Collector& c) { return has_payload(c, payload_of(7)); }, Cluster::patience));
}

} // namespace
} // namespace platform::overlay
