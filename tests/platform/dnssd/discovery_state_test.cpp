// The responder and browser stepped with made-up times and packets, no sockets.

#include "platform/dnssd/discovery_state.hpp"
#include "platform/dnssd/hostile_packets.hpp"
#include "platform/dnssd/test_keys.hpp"

#include <gtest/gtest.h>

namespace dnssd_test {
namespace {

using namespace platform::dnssd;
using namespace std::chrono_literals;

const ServiceType service_type = *ServiceType::from_name("corvanev1");
// Start of the made-up clock. Times are passed in explicitly, so no test has to wait.
const TimePoint t0{};
// The interface index that one_link() and hear() must share: a packet that arrives under another
// index is dropped.
constexpr unsigned eth0 = 2;

platform::addressing::SocketAddress at(const char* ip, std::uint16_t port) {
    return platform::addressing::SocketAddress{boost::asio::ip::make_address(ip), port};
}

std::vector<LinkInterface> one_link() {
    return {LinkInterface{eth0, "eth0", {{boost::asio::ip::make_address("10.77.0.2"), 24}}}};
}

/// A node stepped by the test: it hears what the test hands it from 10.77.0.1.
struct SteppedNode {
    explicit SteppedNode(int seed, bool advertise = true)
        : key(key_from_seed(seed)), state(DiscoverySettings{service_type, key, advertise}, t0) {
        state.set_interfaces(t0, one_link());
    }

    // The defaults describe an acceptable sender, on the link and using the mDNS port; the hostile
    // packets override both.
    void hear(TimePoint now, const platform::Bytes& bytes, const char* source = "10.77.0.1",
              std::uint16_t port = mdns_port) {
        state.receive(now, ReceivedPacket{eth0, at(source, port), bytes});
    }

    // Must stay declared before `state`: members are initialised in this order, and the settings
    // given to `state` are built from `key`.
    InstanceKey key;
    DiscoveryState state;
};

/// Steps `from` to `now` and hands every packet it multicast to `to`.
void carry(SteppedNode& from, SteppedNode& to, TimePoint now) {
    // advance() queues what is due by `now`, and taking the packets empties the queue, so a later
    // call carries only newer ones. `to` hears them at the same time but is not advanced itself.
    from.state.advance(now);
    for (const auto& packet : from.state.take_packets())
        to.hear(now, packet);
}

// Taking the events also clears them, so each check sees only what happened since the one before.
std::vector<DiscoveryEvent> events(SteppedNode& node) {
    return node.state.take_events();
}

TEST(DiscoveryState, TwoNodesLearnEachOtherAndFollowChanges) {
    SteppedNode a(1), b(2);
    const ServiceData first{{at("10.77.0.1", 4001), at("fd77::1", 4002)},
                            "https://r.example/",
                            "signature|1/0|https://r.example/"};
    ASSERT_TRUE(a.state.publish(t0, first));
    ASSERT_TRUE(b.state.publish(t0, ServiceData{{at("10.77.0.2", 4003)}, std::nullopt, "b"}));
    carry(a, b, t0);
    carry(b, a, t0);
    auto heard = events(b);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(std::get<Discovered>(heard[0]).announcement.key, a.key);
    EXPECT_EQ(std::get<Discovered>(heard[0]).announcement.data, first);
    EXPECT_EQ(events(a).size(), 1u);

    // A renewal of the same data says nothing new; changed data does.
    carry(a, b, t0 + 1s);
    EXPECT_TRUE(events(b).empty());
    const ServiceData moved{{at("10.77.0.1", 4005)}, std::nullopt, "moved"};
    // The regular schedule would next announce at 3 s; changed data must go out at once, at 2 s.
    ASSERT_TRUE(a.state.publish(t0 + 2s, moved));
    carry(a, b, t0 + 2s);
    heard = events(b);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(std::get<Discovered>(heard[0]).announcement.data, moved);

    // Handed over directly, not through the packet queue. The peer expires on hearing it, without
    // waiting for its records to run out.
    b.hear(t0 + 3s, *a.state.goodbye_packet());
    heard = events(b);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(std::get<Expired>(heard[0]).key, a.key);
}

TEST(DiscoveryState, AnnouncesAtOneThreeSevenSecondsWithThreeQueries) {
    SteppedNode a(1);
    ASSERT_TRUE(a.state.publish(t0, ServiceData{{at("10.77.0.1", 4001)}, std::nullopt, "a"}));
    std::vector<std::pair<Duration, std::size_t>> sent; // when, how many packets
    // Jumps from one wake time to the next, so `sent` shows exactly when the state asked to run.
    // The loop ends at the first wake at 20 s or later.
    for (TimePoint now = t0; now < t0 + 20s; now = a.state.next_wake()) {
        a.state.advance(now);
        sent.emplace_back(now - t0, a.state.take_packets().size());
    }
    // Two packets are an announcement and a query, one is an announcement alone. The queries stop
    // after 3 s, while the gaps between announcements double: 1, 2, 4, then 8 s.
    const std::vector<std::pair<Duration, std::size_t>> expected{
        {0s, 2}, {1s, 2}, {3s, 2}, {7s, 1}, {15s, 1}};
    EXPECT_EQ(sent, expected);
}

TEST(DiscoveryState, APeerNotRenewedExpiresWithItsRecords) {
    SteppedNode a(1), b(2);
    ASSERT_TRUE(a.state.publish(t0, ServiceData{{at("10.77.0.1", 4001)}, std::nullopt, "a"}));
    carry(a, b, t0);
    ASSERT_EQ(events(b).size(), 1u);
    // `a` is not stepped again, so nothing renews its records. One millisecond before their
    // lifetime ends the peer must still be there; at the exact end it must be gone.
    b.state.advance(t0 + std::chrono::seconds(record_ttl_seconds) - 1ms);
    EXPECT_TRUE(events(b).empty());
    b.state.advance(t0 + std::chrono::seconds(record_ttl_seconds));
    auto heard = events(b);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(std::get<Expired>(heard[0]).key, a.key);
}

TEST(DiscoveryState, QueriesAreAnsweredAtMostOnceASecond) {
    SteppedNode a(1), b(2, false);
    ASSERT_TRUE(a.state.publish(t0, ServiceData{{at("10.77.0.1", 4001)}, std::nullopt, "a"}));
    // Gets the three start-up queries and their announcements out of the way; the next regular
    // announcement is then due at 7 s.
    for (auto when : {0s, 1s, 3s})
        a.state.advance(t0 + when);
    // Discarded so that the count further down covers the answer alone.
    a.state.take_packets();
    const auto query = encode_dns_message(instances_query(service_type));
    for (auto when : {3100ms, 3200ms, 3300ms})
        a.hear(t0 + when, query);
    // The three queries share one answer, held back until a full second after the announcement at
    // 3 s.
    EXPECT_EQ(a.state.next_wake(), t0 + 4s);
    a.state.advance(t0 + 4s);
    EXPECT_EQ(a.state.take_packets().size(), 1u);
    // Answering leaves the regular schedule as it was.
    EXPECT_EQ(a.state.next_wake(), t0 + 7s);
    // A node that does not advertise answers nothing.
    b.hear(t0, query);
    // This wake is for the node's own first query, which is due from the start whether or not it
    // hears one.
    EXPECT_EQ(b.state.next_wake(), t0);
    b.state.advance(t0);
    EXPECT_EQ(b.state.take_packets().size(), 1u); // its own query only
}

TEST(DiscoveryState, OwnAnnouncementAndUnannounceableDataAreNotTaken) {
    SteppedNode a(1);
    ServiceData too_many;
    // One address over the bound, all of one family. Ports start at 1 so that a zero port, refused
    // below in its own right, cannot be the cause.
    for (std::uint16_t port = 1; port <= max_addresses_per_family + 1; ++port)
        too_many.addresses.push_back(at("10.77.0.1", port));
    EXPECT_FALSE(a.state.publish(t0, too_many));
    EXPECT_FALSE(a.state.publish(t0, ServiceData{{at("10.77.0.1", 0)}}));
    EXPECT_FALSE(a.state.publish(t0, ServiceData{{}, std::nullopt, std::string(246, 'u')}));
    EXPECT_FALSE(a.state.publish(t0, ServiceData{{}, std::nullopt, "\xff"}));
    // The refused calls left nothing published, so there is nothing to say goodbye for.
    EXPECT_FALSE(a.state.goodbye_packet());
    ASSERT_TRUE(a.state.publish(t0, ServiceData{{at("10.77.0.1", 4001)}, std::nullopt, "a"}));
    a.state.advance(t0);
    for (const auto& packet : a.state.take_packets())
        a.hear(t0, packet);
    // The packets came back from an on-link address and the mDNS port, so the node has to
    // recognise them as its own by something other than where they came from.
    EXPECT_TRUE(events(a).empty());
}

TEST(DiscoveryState, HostilePacketsAreDroppedAndSoundOnesStillTaken) {
    // One node hears the whole list, so the sound announcement at the end also shows that none of
    // the earlier packets stopped it from taking peers.
    SteppedNode b(2);
    for (const auto& packet : hostile_packets()) {
        b.hear(t0, packet.bytes, packet.on_link ? "10.77.0.1" : "10.99.0.1", packet.source_port);
        EXPECT_TRUE(events(b).empty()) << packet.name;
    }
    // The same announcement is taken further down under eth0, so the interface index alone decides
    // here.
    b.state.receive(t0, ReceivedPacket{eth0 + 1, at("10.77.0.1", mdns_port),
                                       sound_announcement(99, at("10.77.0.1", 4099))});
    EXPECT_TRUE(events(b).empty()) << "a packet from an interface not in use";
    b.hear(t0, sound_announcement(99, at("10.77.0.1", 4099)));
    EXPECT_EQ(events(b).size(), 1u);
}

TEST(DiscoveryState, PeersBeyondTheBoundAreDropped) {
    SteppedNode b(2);
    // Makes max_peers + 1 announcements, one seed each, well away from the node's own seed 2. The
    // extra one must neither be reported nor push out an earlier peer, which would show up as a
    // further event.
    for (int seed = 1000; seed < 1000 + static_cast<int>(max_peers) + 1; ++seed)
        b.hear(t0, sound_announcement(seed, at("10.77.0.1", 4000)));
    EXPECT_EQ(events(b).size(), max_peers);
}

} // namespace
} // namespace dnssd_test
