#include "corvane/node/node_builder.hpp"
#include "platform/runtime/loop.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>

namespace corvane::node {
namespace {

TEST(NodeBuilder, RelaysAndBootstrapNodesAddUpAndTheFirstRelayOfANodeStays) {
    const auto node = core::SigningKey::new_random().verifying_key();
    NodeBuilder builder;
    builder.relay_url("https://b.example/")
        .relay_url("https://a.example/")
        .relay_url("https://b.example/")
        .bootstrap(node, "https://first.example/")
        .bootstrap(node, "https://second.example/");

    const auto& config = builder.network_config();
    EXPECT_EQ(config.relay_urls,
              (std::set<std::string>{"https://a.example/", "https://b.example/"}));
    ASSERT_EQ(config.bootstrap_nodes.size(), 1u);
    const auto& addresses = config.bootstrap_nodes.at(node).addresses;
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].endpoint.relay_urls, std::set<std::string>{"https://first.example/"});
    EXPECT_EQ(addresses[0].node_id(), node);
}

TEST(NodeBuilder, ADatabaseThatCannotBeOpenedEndsTheStartBeforeTheNetwork) {
    if (!test_support::inside_test_namespace())
        return test_support::run_current_test_in_namespace();
    platform::runtime::ActorSpawner loop;
    NodeBuilder builder;
    builder.database_url("sqlite:/nonexistent/directory/node.sqlite");
    auto started = loop.block_on(std::move(builder).spawn());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().name(), "Store");
}

TEST(NodeBuilder, ANodeWithEveryDefaultRunsInMemoryOnTheDefaultNetworkAndAnnouncesItself) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    platform::runtime::ActorSpawner loop;
    auto first = loop.block_on(Node::spawn());
    auto second = loop.block_on(Node::spawn());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id(), second->id());
    EXPECT_EQ(first->network_id(), default_network_id());
    EXPECT_EQ(second->network_id(), default_network_id());
    EXPECT_TRUE(first->network().mdns());
}

} // namespace
} // namespace corvane::node
