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

/// What `node` receives until it has heard from every one of `senders`.
rt::Task<std::set<platform::Bytes>> hear_all(net::GossipTopicReceiver& receiver,
                                             std::size_t senders) {
    std::set<platform::Bytes> heard;
    while (heard.size() < senders) {
        auto received = co_await receiver.receive();
        if (received)
            heard.insert(*received);
        else if (received.error().is<rt::Closed>())
            break;
    }
    co_return heard;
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

    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::string text = "presence of " + std::to_string(i);
        ASSERT_TRUE(nodes[i]->loop.block_on(
            nodes[i]->subscription->publish(platform::Bytes(text.begin(), text.end()))));
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto heard = nodes[i]->loop.block_on(
            rt::with_timeout(hear_all(*nodes[i]->receiver, nodes.size() - 1), patience));
        ASSERT_TRUE(heard) << "node " << i << " did not hear everyone in time";
        EXPECT_EQ(heard->size(), nodes.size() - 1) << "node " << i;
        const std::string own = "presence of " + std::to_string(i);
        EXPECT_FALSE(heard->contains(platform::Bytes(own.begin(), own.end())))
            << "node " << i << " heard itself";
    }
    // Everything the twelve sent has reached all of them by now; none of it reaches the others.
    for (auto& stranger : strangers) {
        EXPECT_FALSE(stranger->loop.block_on(
            rt::with_timeout(stranger->receiver->receive(), std::chrono::milliseconds(200))));
    }
}

} // namespace
} // namespace corvane::node
