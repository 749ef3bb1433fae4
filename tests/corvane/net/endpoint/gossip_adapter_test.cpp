// The gossip layer over the node's endpoint: peers dialled by id alone, their addresses found
// through the address book, and incoming connections routed to the layer by its protocol.

#include "corvane/net/endpoint/gossip_adapter.hpp"
#include "corvane/net/endpoint/protocol_id.hpp"
#include "endpoint_node.hpp"

#include <gtest/gtest.h>

namespace corvane::net::testing {
namespace {

using namespace platform::overlay;

constexpr std::string_view gossip_protocol = "test/gossip/v1";
const TopicId topic{platform::ByteArray<32>{5}};

Gossip start_gossip(EndpointNode& node) {
    auto endpoint = node.run(node.api.endpoint());
    EXPECT_TRUE(endpoint);
    Settings settings;
    settings.alpn = protocol_id(gossip_protocol, test_network);
    auto gossip = Gossip::start(std::make_shared<EndpointTransport>(*endpoint), settings);
    EXPECT_TRUE(gossip);
    node.register_protocol(std::string(gossip_protocol),
                           std::make_shared<GossipAlpnHandler>(*gossip));
    return *gossip;
}

/// The next event that is not about neighbours coming or going.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<platform::Result<Event, GossipError>> next_received(TopicEvents& events) {
    for (;;) {
        auto event = co_await events.next();
        if (!event || std::holds_alternative<event::Received>(*event))
            co_return event;
    }
}

TEST(GossipAdapter, JoinsAPeerByIdAndCarriesItsBroadcasts) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode joiner, contact;
    introduce(joiner, contact);
    auto joiner_gossip = start_gossip(joiner);
    auto contact_gossip = start_gossip(contact);
    auto at_contact = contact_gossip.subscribe(topic, {});
    auto at_joiner = joiner_gossip.subscribe(topic, {endpoint_id_of(contact.id())});

    const auto up =
        contact.run(platform::runtime::with_timeout(at_contact.events.next(), patience));
    ASSERT_TRUE(up && *up);
    const auto* neighbor = std::get_if<event::NeighborUp>(&**up);
    ASSERT_NE(neighbor, nullptr);
    EXPECT_EQ(neighbor->peer, endpoint_id_of(joiner.id()));

    // A broadcast reaches those who are neighbours when it is sent: the joiner waits for its own.
    const auto joined =
        joiner.run(platform::runtime::with_timeout(at_joiner.events.next(), patience));
    ASSERT_TRUE(joined && *joined);
    ASSERT_TRUE(std::holds_alternative<event::NeighborUp>(**joined));
    ASSERT_TRUE(joiner.run(at_joiner.sender.broadcast(platform::Bytes{1, 2, 3})));
    const auto received =
        contact.run(platform::runtime::with_timeout(next_received(at_contact.events), patience));
    ASSERT_TRUE(received && *received);
    const auto& r = std::get<event::Received>(**received);
    EXPECT_EQ(*r.content, (platform::Bytes{1, 2, 3}));
    EXPECT_EQ(r.delivered_from, endpoint_id_of(joiner.id()));

    joiner.run(joiner_gossip.shutdown());
    contact.run(contact_gossip.shutdown());
}

} // namespace
} // namespace corvane::net::testing
