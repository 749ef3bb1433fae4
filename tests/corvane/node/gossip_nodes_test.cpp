#include "corvane/node/node_builder.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>
#include <set>

namespace corvane::node {
namespace {

namespace rt = platform::runtime;

// Long enough for a loaded machine; the bound only keeps a broken run from hanging.
constexpr auto patience = std::chrono::seconds(60);
const core::Topic topic({0x42});

struct GossipNode {
    explicit GossipNode(const core::NetworkId& network_id) {
        NodeBuilder builder;
        builder.bind_ip_v4(boost::asio::ip::address_v4::loopback())
            .bind_ip_v6(boost::asio::ip::address_v6::loopback())
            .network_id(network_id);
        auto started = loop.block_on(std::move(builder).spawn());
        if (!started)
            ADD_FAILURE() << started.error().message();
        node.emplace(*std::move(started));
    }

    /// Follows the topic, with the others entered as its nodes, as peer discovery would.
    void follow(const std::vector<core::VerifyingKey>& others) {
        for (const auto& other : others) {
            if (other != node->id())
                ASSERT_TRUE(node->network().address_book().set_topics(other, {topic}));
        }
        auto subscribed = loop.block_on(node->network().gossip().subscribe(topic));
        ASSERT_TRUE(subscribed) << subscribed.error().message();
        subscription.emplace(*std::move(subscribed));
        receiver.emplace(subscription->receiver());
    }

    rt::ActorSpawner loop;
    std::optional<Node> node;
    std::optional<net::GossipSubscription> subscription;
    std::optional<net::GossipTopicReceiver> receiver;
};

/// A presence message of node `sender`, new in every round: the overlay delivers a payload once,
/// and a broadcast reaches those in the overlay when it is sent, as presence does every few
/// seconds.
platform::Bytes presence(std::size_t sender, std::size_t round) {
    const std::string text = std::to_string(sender) + ":" + std::to_string(round);
    return {text.begin(), text.end()};
}

std::size_t sender_of(const platform::Bytes& message) {
    const std::string text(message.begin(), message.end());
    return std::stoul(text.substr(0, text.find(':')));
}

/// The senders `receiver` hears from until nothing more comes for a little while.
std::set<std::size_t> drain(GossipNode& node) {
    std::set<std::size_t> heard;
    while (true) {
        auto received = node.loop.block_on(
            rt::with_timeout(node.receiver->receive(), std::chrono::milliseconds(50)));
        if (!received)
            return heard;
        if (*received)
            heard.insert(sender_of(**received));
    }
}

TEST(GossipNodes, TwelveNodesHearEachOtherAndAnotherNetworkHearsNothing) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    const core::NetworkId network({1});
    std::vector<std::unique_ptr<GossipNode>> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(std::make_unique<GossipNode>(network));
    std::vector<std::unique_ptr<GossipNode>> strangers;
    for (int i = 0; i < 2; ++i)
        strangers.push_back(std::make_unique<GossipNode>(core::NetworkId({2})));

    std::vector<core::VerifyingKey> everyone;
    for (const auto* group : {&nodes, &strangers})
        for (const auto& node : *group)
            everyone.push_back(node->node->id());
    // Every node hears of the others' addresses on the local network; the strangers learn of
    // the topic's nodes too, and would join them if their network let them.
    for (const auto* group : {&nodes, &strangers})
        for (const auto& node : *group)
            node->follow(everyone);

    std::vector<std::set<std::size_t>> heard(nodes.size());
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto everyone_heard = [&] {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (heard[i].size() < nodes.size() - 1)
                return false;
        }
        return true;
    };
    for (std::size_t round = 0; !everyone_heard(); ++round) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "not everyone heard everyone";
        for (std::size_t i = 0; i < nodes.size(); ++i)
            ASSERT_TRUE(
                nodes[i]->loop.block_on(nodes[i]->subscription->publish(presence(i, round))));
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            auto now = drain(*nodes[i]);
            EXPECT_FALSE(now.contains(i)) << "node " << i << " heard itself";
            heard[i].insert(now.begin(), now.end());
        }
    }
    // The twelve have heard each other over and over by now; none of it reached the others.
    for (auto& stranger : strangers)
        EXPECT_TRUE(drain(*stranger).empty());
}

} // namespace
} // namespace corvane::node
