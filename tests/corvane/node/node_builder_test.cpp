/*
 * Drives the node builder from its settings to a finished or failed start. The first test reads
 * the collected settings without starting anything. The others spawn nodes on a loop and so first
 * ask a helper whether they are inside a test network namespace: one re-runs itself in such a
 * namespace, the others return at once when the answer is no. The two failing starts must end in
 * an error value whose name or message tells which step refused.
 */
#include "corvane/node/node_builder.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/pool.hpp"
#include "support/test_namespace.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace corvane::node {
namespace {

TEST(NodeBuilder, RelaysAndBootstrapNodesAddUpAndTheFirstRelayOfANodeStays) {
    const auto node = core::SigningKey::new_random().verifying_key();
    NodeBuilder builder;
    // The relay URLs are kept in a set, so the repeated b.example adds nothing and the order of
    // the calls is lost.
    builder.relay_url("https://b.example/")
        .relay_url("https://a.example/")
        .relay_url("https://b.example/")
        .bootstrap(node, "https://first.example/")
        .bootstrap(node, "https://second.example/");

    const auto& config = builder.network_config();
    EXPECT_EQ(config.relay_urls,
              (std::set<std::string>{"https://a.example/", "https://b.example/"}));
    ASSERT_EQ(config.bootstrap_nodes.size(), 1u);
    // The second bootstrap call for the same node is ignored rather than merged: only
    // first.example is left.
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
    // SQLite creates a missing file but not a missing directory, so opening must fail.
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
    // Neither node was given a key, so equal ids would mean that a default key is shared.
    EXPECT_NE(first->id(), second->id());
    EXPECT_EQ(first->network_id(), default_network_id());
    EXPECT_EQ(second->network_id(), default_network_id());
    EXPECT_TRUE(first->network().mdns());
}

std::size_t running_threads() {
    // Linux lists one entry here for each live thread of the process.
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator{}));
}

TEST(NodeBuilder, AStartThatFailsLateStopsEverythingItStarted) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    platform::runtime::ActorSpawner loop;
    // Counted after the loop is made, so that any thread of the loop is in both counts.
    const auto before = running_threads();
    // A database without its tables, which the builder takes as it is: the address book then
    // refuses the bootstrap node, after the pipeline with its workers and the address book's
    // own thread have started.
    auto pool =
        platform::sql::Pool::connect(*platform::sql::ConnectOptions::parse("sqlite::memory:"));
    ASSERT_TRUE(pool);
    const auto bootstrap = core::SigningKey::new_random().verifying_key();
    NodeBuilder builder;
    builder.database_pool(*std::move(pool)).bootstrap(bootstrap, "https://relay.example/");
    auto started = loop.block_on(std::move(builder).spawn());
    ASSERT_FALSE(started);
    // Ties the failure to the missing table; an earlier failure would leave the clean-up of the
    // started threads untested.
    EXPECT_NE(started.error().message().find("no such table"), std::string::npos)
        << started.error().message();
    // The loop is still alive here, and an exact match needs the started threads to have ended by
    // the time spawn returns, not just to have been told to stop.
    EXPECT_EQ(running_threads(), before);
}

} // namespace
} // namespace corvane::node
