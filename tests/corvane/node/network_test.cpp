/*
 * Starts networks and whole nodes on loopback and checks what their address books hold afterwards:
 * configured bootstrap nodes, records learned through mDNS, and topics learned along a chain of
 * nodes. Much of that state arrives some time after a start, so helpers watch the address book for
 * the wanted update under a timeout, while plain lookups serve where the state must already be
 * settled or absent. Each node has its own loop, and requests to it are run by blocking on that
 * loop. Outside the loopback namespace the tests return before starting anything.
 */
#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/node/network.hpp"
#include "corvane/node/node_builder.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"
#include "support/test_namespace.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace corvane::node {
namespace {

using platform::runtime::Task;

// Long enough for a loaded machine; the bound only keeps a broken run from hanging.
constexpr auto patience = std::chrono::seconds(30);

/// A network on loopback, as the tests' namespace has no other interface.
NetworkConfig loopback_config(net::MdnsDiscoveryMode mode) {
    NetworkConfig config;
    config.ipv4_address = boost::asio::ip::address_v4::loopback();
    config.ipv6_address = boost::asio::ip::address_v6::loopback();
    config.mdns_mode = mode;
    return config;
}

// Built from fixed values, so two calls for the same key compare equal, which the stored records
// are checked against. The key in the addresses may differ from the one the entry is filed under.
addrs::UnsignedTransportInfo relay_addresses(const core::VerifyingKey& named) {
    return {{1000, 0},
            addrs::bootstrap_addresses_from_relay_url(net::endpoint_id_of(named),
                                                      "https://relay.example/")};
}

TEST(Network, BootstrapNodesAreStoredBeforeTheEndpointStarts) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    platform::runtime::ActorSpawner loop;
    const auto first = core::SigningKey::new_random().verifying_key();
    const auto second = core::SigningKey::new_random().verifying_key();
    const auto misnamed = core::SigningKey::new_random().verifying_key();
    auto config = loopback_config(net::MdnsDiscoveryMode::Disabled);
    // The third entry is filed under `misnamed` but carries the addresses of `first`. It must be
    // left out without failing the start or disturbing the two good entries.
    config.bootstrap_nodes = {{first, relay_addresses(first)},
                              {second, relay_addresses(second)},
                              {misnamed, relay_addresses(first)}};

    auto network = loop.block_on(
        Network::spawn(core::SigningKey::new_random(), *store::SqliteStore::open({}), config));
    ASSERT_TRUE(network) << network.error().message();
    EXPECT_FALSE(network->mdns());
    for (const auto& node : {first, second}) {
        auto record = loop.block_on(network->address_book().node_info(node));
        // Two layers are checked: that the lookup worked, and that it found a record. For
        // `misnamed` below, the lookup works and finds none.
        ASSERT_TRUE(record && *record);
        EXPECT_EQ(**record, (addrs::NodeInfo{node, true, {}, relay_addresses(node)}));
    }
    auto skipped = loop.block_on(network->address_book().node_info(misnamed));
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(*skipped);
    EXPECT_TRUE(loop.block_on(network->endpoint().endpoint()));
}

TEST(Network, ABootstrapNodeTheBookCannotStoreEndsTheStart) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    platform::runtime::ActorSpawner loop;
    const auto node = core::SigningKey::new_random().verifying_key();
    auto config = loopback_config(net::MdnsDiscoveryMode::Active);
    config.bootstrap_nodes = {{node, relay_addresses(node)}};
    // Without its tables the database refuses every write of the address book.
    auto store = store::SqliteStore::open({.run_migrations = false});
    ASSERT_TRUE(store);

    auto network = loop.block_on(Network::spawn(core::SigningKey::new_random(), *store, config));
    ASSERT_FALSE(network);
    // The name tells which step of the start failed, and the message must still carry SQLite's own
    // text, so the cause is not lost on the way up.
    EXPECT_EQ(network.error().name(), "AddressBook");
    EXPECT_NE(network.error().message().find("no such table"), std::string::npos)
        << network.error().message();
}

/// The first record of `node_id` that holds the node's own signed addresses.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::optional<addrs::NodeInfo>> signed_record(const net::AddressBook& book,
                                                   const core::VerifyingKey& node_id) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto subscription = co_await book.watch_node_info(node_id, false);
    // An empty result covers both a watch that could not be opened and one that ended before a
    // signed record came.
    if (!subscription)
        co_return std::nullopt;
    // Records without transports, or with unsigned ones such as bootstrap entries, are passed over
    // and the wait goes on.
    while (auto update = co_await subscription->receive()) {
        const auto& info = update->value;
        if (info && info->transports &&
            std::holds_alternative<addrs::AuthenticatedTransportInfo>(*info->transports))
            co_return info;
    }
    co_return std::nullopt;
}

// A node with its own loop, started in the given mDNS mode. The loop is declared first so that it
// outlives the node.
struct LocalNode {
    explicit LocalNode(net::MdnsDiscoveryMode mode) {
        NodeBuilder builder;
        builder.bind_ip_v4(boost::asio::ip::address_v4::loopback())
            .bind_ip_v6(boost::asio::ip::address_v6::loopback())
            .mdns_mode(mode);
        auto started = loop.block_on(std::move(builder).spawn());
        if (!started)
            ADD_FAILURE() << started.error().message();
        node.emplace(*std::move(started));
    }

    /// The node's own record once its endpoint has signed its addresses into it.
    addrs::NodeInfo own_record() {
        // If no signed record comes in time, this falls back to one without transports, so callers
        // test `transports` to notice the failure.
        return learned(node->id()).value_or(addrs::NodeInfo{node->id()});
    }
    // Waits for up to `patience`. A timeout and a watch that ended both come back as no record.
    std::optional<addrs::NodeInfo> learned(const core::VerifyingKey& other) {
        auto found = loop.block_on(platform::runtime::with_timeout(
            signed_record(node->network().address_book(), other), patience));
        return found ? *found : std::nullopt;
    }
    // Looks once and does not wait, which suits checks that a node is absent; `learned` is the one
    // for records still on their way.
    bool knows(const core::VerifyingKey& other) {
        auto record = loop.block_on(node->network().address_book().node_info(other));
        return record && *record;
    }

    platform::runtime::ActorSpawner loop;
    std::optional<Node> node;
};

TEST(Network, TheModeDecidesWhetherANodeAnnouncesAndListens) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    LocalNode active(net::MdnsDiscoveryMode::Active);
    LocalNode passive(net::MdnsDiscoveryMode::Passive);
    LocalNode disabled(net::MdnsDiscoveryMode::Disabled);
    // A passive node still runs the mDNS service, since it listens; a disabled one has none.
    EXPECT_TRUE(passive.node->network().mdns());
    EXPECT_FALSE(disabled.node->network().mdns());
    // Had these two announced themselves, they would have done so once their addresses were
    // signed, before the last node exists: the active node, listening already, hears them first.
    for (auto* quiet : {&passive, &disabled})
        ASSERT_TRUE(quiet->own_record().transports);
    LocalNode last(net::MdnsDiscoveryMode::Active);

    // Hearing the last node also marks the point from which the absence checks below mean
    // something: the active node is shown to be receiving, and the quiet two had their addresses
    // ready earlier.
    const auto announced = active.learned(last.node->id());
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->transports, last.own_record().transports);
    EXPECT_FALSE(active.knows(passive.node->id()));
    EXPECT_FALSE(active.knows(disabled.node->id()));
    // The passive node hears others although it stays unheard, while the disabled one learns
    // nothing.
    EXPECT_TRUE(passive.learned(active.node->id()));
    EXPECT_FALSE(disabled.knows(active.node->id()));
}

/// The topics `book` links to `node`, once they are `expected`; what it holds at the end of
/// the wait otherwise.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::set<core::Topic>> topics_once(const net::AddressBook& book, core::VerifyingKey node,
                                        std::set<core::Topic> expected) {
    auto subscription = co_await book.watch_node_topics(node, false);
    std::set<core::Topic> last;
    if (!subscription)
        co_return last;
    // Updates that do not match are remembered and the wait continues. `last` is returned on a
    // match or when the watch ends; a caller's timeout cuts the task off without a value.
    while (auto update = co_await subscription->receive()) {
        last = update->value;
        if (last == expected)
            break;
    }
    co_return last;
}

TEST(Network, InAChainEveryNodeLearnsTheNodesItSharesATopicWithAndNoOtherTopics) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    constexpr std::size_t count = 6;
    const auto topic = [](platform::Byte fill) {
        platform::ByteArray<32> bytes;
        bytes.fill(fill);
        return core::Topic(bytes);
    };
    // Even nodes follow one topic, odd nodes another, and the two ends of the chain a third.
    std::vector<std::set<core::Topic>> followed(count);
    for (std::size_t i = 0; i < count; ++i)
        followed[i].insert(topic(i % 2 == 0 ? 0xe0 : 0x0d));
    // With six nodes, node 0 follows e0 and ed, node 5 follows 0d and ed, and those between follow
    // e0 or 0d by turns. The ends differ in parity, so ed is all they share, and they have to find
    // each other across the whole chain.
    followed.front().insert(topic(0xed));
    followed.back().insert(topic(0xed));

    std::vector<std::unique_ptr<LocalNode>> chain;
    for (std::size_t i = 0; i < count; ++i) {
        // With mDNS off, the links entered below are the only addresses the nodes start with.
        chain.push_back(std::make_unique<LocalNode>(net::MdnsDiscoveryMode::Disabled));
        const auto& book = chain.back()->node->network().address_book();
        for (const auto& t : followed[i])
            ASSERT_TRUE(book.add_topic(chain.back()->node->id(), t));
    }
    // Each node knows only the next one.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        // The link runs one way: node i gets the signed addresses of node i + 1, but none of its
        // topics, and node i + 1 is told nothing about node i.
        const auto next = chain[i + 1]->own_record();
        ASSERT_TRUE(next.transports);
        auto& from = *chain[i];
        ASSERT_TRUE(from.loop.block_on(from.node->network().address_book().insert_transport_info(
            next.node_id, *next.transports)));
    }

    // Discovery converges within one patience per pair at worst; the wait ends at the first
    // pair that never meets.
    constexpr auto chain_patience = std::chrono::seconds(120);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            if (i == j)
                continue;
            std::set<core::Topic> shared;
            // The intersection needs sorted input, which `std::set` provides. The result is also
            // the exact set expected in the book: node 0 must hold only e0 for node 2, and only ed
            // for node 5, without that node's 0d.
            std::ranges::set_intersection(followed[i], followed[j],
                                          std::inserter(shared, shared.end()));
            if (shared.empty())
                continue;
            auto& at = *chain[i];
            const auto learned = at.loop.block_on(platform::runtime::with_timeout(
                topics_once(at.node->network().address_book(), chain[j]->node->id(), shared),
                chain_patience));
            // A set that never matches shows up here as a timeout. The comparison after it covers
            // a watch that ended early with some other set.
            ASSERT_TRUE(learned) << "node " << i << " never learned node " << j;
            EXPECT_EQ(*learned, shared) << "node " << i << " about node " << j;
            // Knowing the topics is not enough to connect, so a signed address must have arrived
            // as well.
            EXPECT_TRUE(at.learned(chain[j]->node->id())) << i << " has no address of " << j;
        }
    }
    // What a node holds of one that shares nothing with it is no topic at all.
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            std::set<core::Topic> shared;
            std::ranges::set_intersection(followed[i], followed[j],
                                          std::inserter(shared, shared.end()));
            if (i == j || !shared.empty())
                continue;
            auto& at = *chain[i];
            // The empty set is the awaited value, so a book that holds none should answer
            // promptly. For nodes 0 and 1, a leaked 0d would never match, and the second would run
            // out with `held` empty.
            auto held = at.loop.block_on(platform::runtime::with_timeout(
                topics_once(at.node->network().address_book(), chain[j]->node->id(), {}),
                std::chrono::seconds(1)));
            ASSERT_TRUE(held);
            EXPECT_TRUE(held->empty()) << "node " << i << " holds topics of node " << j;
        }
    }
}

} // namespace
} // namespace corvane::node
