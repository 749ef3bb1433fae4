/*
 * Starts real nodes through the facade, on loopback, and looks at how a builder is used up and
 * what a running node reports. Settings go into a builder, spawn() gives a future, and finish()
 * drives that future to its completion, which holds either a node or an error. Each test returns
 * early unless it runs inside a network namespace with loopback.
 */
#include "corvane/ffi/builder.hpp"
#include "corvane/ffi/node.hpp"
#include "corvane/ffi/node_engine.hpp"
#include "drive_future.hpp"
#include "platform/runtime/loop.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>

namespace corvane_ffi {
namespace {

using testing::finish;

// Both address families are bound to loopback and mDNS is off, so a test finds no peers of the
// surrounding network. A setter's result is true when the builder took the value.
std::shared_ptr<NodeBuilder> loopback_builder() {
    auto builder = NodeBuilder::make();
    EXPECT_TRUE(builder->bind_ip_v4("127.0.0.1"));
    EXPECT_TRUE(builder->bind_ip_v6("::1"));
    EXPECT_TRUE(builder->mdns_mode(MdnsDiscoveryMode::Disabled));
    return builder;
}

// Turns the completion into one string, so that a failed comparison prints the spawn error itself.
// "neither" stands for an alternative that is not a node and not a SpawnError.
std::string shown(const Future<std::shared_ptr<Node>, SpawnError>::Completion& completion) {
    if (const auto* error = std::get_if<SpawnError>(&completion))
        return error->display();
    return std::holds_alternative<std::shared_ptr<Node>>(completion) ? "started" : "neither";
}

const std::string consumed = "builder was already consumed to spawn node, please create a new one";

TEST(FacadeNode, ABuilderStartsOneNodeWithItsSettingsAndRefusesEverythingAfter) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    const auto key = SigningKey::generate();
    const auto network = NetworkId::random();
    auto builder = loopback_builder();
    ASSERT_TRUE(builder->signing_key(*key));
    auto spawning = builder->spawn();
    // Nothing is taken before the first poll: this still counts.
    ASSERT_TRUE(builder->network_id(*network));

    auto started = finish(std::move(spawning));
    ASSERT_EQ(shown(started), "started");
    const auto& node = std::get<std::shared_ptr<Node>>(started);
    EXPECT_EQ(node->id()->to_hex(), key->verifying_key()->to_hex());
    // This compares pointers, not keys: two calls give two objects for the same id.
    EXPECT_NE(node->id(), node->id());
    EXPECT_EQ(node->network_id()->to_hex(), network->to_hex());

    // The same refusal arrives in two ways: spawn() reports it through its future, with a prefix,
    // and a setter returns it directly.
    EXPECT_EQ(shown(finish(builder->spawn())), "SpawnError: NodeBuilder: " + consumed);
    const auto late = builder->relay_url(**RelayUrl::from_str("https://relay.example/"));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, consumed);
}

TEST(FacadeNode, AFailedStartUsesTheBuilderUpToo) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    auto builder = loopback_builder();
    // The setter takes the URL although its directory does not exist; the failure shows when the
    // node starts.
    ASSERT_TRUE(builder->database_url("sqlite:/nonexistent/directory/node.sqlite"));
    const auto failed = shown(finish(builder->spawn()));
    // rfind with position 0 tests for a prefix. What follows it is the cause, which this test
    // leaves open.
    EXPECT_EQ(failed.rfind("SpawnError: Spawn: ", 0), 0u) << failed;
    const auto late = builder->mdns_mode(MdnsDiscoveryMode::Active);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().variant, NodeBuilderError::Variant::AlreadyConsumed);
}

TEST(FacadeNode, ADefaultNodeTakesBootstrapNodesWhileItRuns) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    auto started = finish(Node::spawn());
    ASSERT_EQ(shown(started), "started");
    const auto& node = std::get<std::shared_ptr<Node>>(started);
    const auto default_id = corvane::node::default_network_id().as_bytes();
    EXPECT_EQ(node->network_id()->to_bytes(),
              platform::Bytes(default_id.begin(), default_id.end()));

    const auto peer = SigningKey::generate()->verifying_key();
    auto inserted =
        finish(node->insert_bootstrap(*peer, **RelayUrl::from_str("https://r.example")));
    ASSERT_TRUE(std::holds_alternative<std::monostate>(inserted));

    // The address book is reached below the facade, so its task needs a loop of the test's own to
    // run on.
    platform::runtime::ActorSpawner loop;
    const auto& book = node->engine().node.network().address_book();
    auto record =
        loop.block_on(book.node_info(*corvane::core::VerifyingKey::from_slice(peer->to_bytes())));
    // Two layers: the lookup succeeded, and it found a record.
    ASSERT_TRUE(record && *record);
    EXPECT_TRUE((*record)->bootstrap);
    ASSERT_TRUE((*record)->transports);
    // The URL was given without a path; parsing added the slash.
    EXPECT_EQ((*record)->transports->addresses().at(0).endpoint.relay_urls,
              std::set<std::string>{"https://r.example/"});
}

} // namespace
} // namespace corvane_ffi
