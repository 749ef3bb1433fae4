#include "platform/crypto/ed25519.hpp"
#include "platform/overlay/overlay_state.hpp"

#include <gtest/gtest.h>

namespace platform::overlay {
namespace {

using namespace std::chrono_literals;

PeerId peer(Byte n) {
    ByteArray<32> seed{};
    seed[0] = n;
    return PeerId::of(crypto::Ed25519KeyPair::from_seed(crypto::SecretArray<32>(seed)));
}

const TopicId topic{ByteArray<32>{1}};

/// One node's protocol state and what its last steps asked for.
struct Node {
    explicit Node(Settings settings = {}) : state(peer(0), settings, ByteArray<32>{9}) {
        state.subscribe(topic, {}, out);
    }
    void receive(const PeerId& from, Message message, const TopicId& t = topic) {
        state.on_frame(from, Frame{t, std::move(message)}, now, out);
    }
    std::vector<PeerId> sent_to() const {
        std::vector<PeerId> to;
        for (const auto& o : out)
            if (const auto* s = std::get_if<step::SendFrame>(&o))
                to.push_back(s->to);
        return to;
    }
    std::size_t count_received() const {
        std::size_t n = 0;
        for (const auto& o : out)
            if (const auto* e = std::get_if<step::Emit>(&o))
                n += std::holds_alternative<event::Received>(e->event) ? 1 : 0;
        return n;
    }
    /// Makes `p` a neighbour by its own join.
    void befriend(const PeerId& p) { receive(p, wire::Join{}); }

    OverlayState state;
    OverlayState::Out out;
    Time now{};
};

TEST(Protocol, IdsFromPeersNeverNameTheNodeItselfNorEnterUnasked) {
    Node node;
    const PeerId me = node.state.me();
    node.befriend(peer(1));
    node.befriend(peer(2));
    node.out.clear();
    // A walk that ends here with the node's own id, a shuffle that names it, an answer nobody
    // asked for, and a shuffle from the node itself.
    node.receive(peer(1), wire::ForwardJoin{me, 0});
    node.receive(peer(1), wire::Shuffle{peer(3), 0, {me, peer(4)}});
    node.receive(peer(5), wire::NeighborReply{true});
    node.receive(peer(1), wire::Shuffle{me, 0, {peer(6)}});
    for (const auto& to : node.sent_to())
        EXPECT_NE(to, me);
    const auto* membership = node.state.membership(topic);
    EXPECT_EQ(std::ranges::count(membership->passive(), me), 0);
    EXPECT_EQ(std::ranges::count(membership->passive(), peer(4)), 1);
    EXPECT_EQ(std::ranges::count(membership->passive(), peer(6)), 0);
    EXPECT_EQ(node.state.neighbors(topic), (std::vector<PeerId>{peer(1), peer(2)}));
}

TEST(Protocol, APayloadIsDeliveredOnceAndOnlyFromNeighbours) {
    Node node;
    const auto payload = std::make_shared<const Bytes>(Bytes(50, 3));
    node.receive(peer(1), wire::Gossip{0, payload});
    EXPECT_EQ(node.count_received(), 0u) << "from a peer that is no neighbour";
    node.befriend(peer(1));
    node.befriend(peer(2));
    node.receive(peer(1), wire::Gossip{0, payload});
    node.receive(peer(2), wire::Gossip{4, payload});
    node.receive(peer(1), wire::Gossip{0, std::make_shared<const Bytes>(*payload)});
    EXPECT_EQ(node.count_received(), 1u);
    // The link that brought the repeat is pruned off the tree.
    EXPECT_TRUE(node.state.tree(topic)->lazy().contains(peer(2)));
    // After the id retention the same payload is a new message again.
    node.now += Settings{}.broadcast.message_id_retention + 1s;
    node.state.on_timer(TimerKey{topic, broadcast::Timer{broadcast::EvictionTimer{}}}, node.now,
                        node.out);
    node.receive(peer(1), wire::Gossip{0, payload});
    EXPECT_EQ(node.count_received(), 2u);
}

TEST(Protocol, AMissingPayloadIsGraftedFromItsAnnouncers) {
    Node node;
    node.befriend(peer(1));
    node.befriend(peer(2));
    const auto payload = std::make_shared<const Bytes>(Bytes(10, 1));
    const auto id = message_id_of(*payload);
    node.out.clear();
    node.receive(peer(1), wire::IHave{{{id, 2}}});
    node.receive(peer(2), wire::IHave{{{id, 3}}});
    std::vector<TimerKey> timers;
    for (const auto& o : node.out)
        if (const auto* t = std::get_if<step::StartTimer>(&o))
            timers.push_back(t->key);
    ASSERT_EQ(timers.size(), 1u);
    const auto grafts = [&] {
        std::vector<PeerId> to;
        for (const auto& o : node.out)
            if (const auto* s = std::get_if<step::SendFrame>(&o))
                if (const auto* g = std::get_if<wire::Graft>(&s->frame.message); g && g->id == id)
                    to.push_back(s->to);
        return to;
    };
    node.out.clear();
    node.state.on_timer(timers[0], node.now, node.out);
    EXPECT_EQ(grafts(), std::vector<PeerId>{peer(1)});
    node.out.clear();
    node.state.on_timer(timers[0], node.now, node.out);
    EXPECT_EQ(grafts(), std::vector<PeerId>{peer(2)});
    // Once it came, no further graft goes out.
    node.receive(peer(2), wire::Gossip{3, payload});
    node.out.clear();
    node.state.on_timer(timers[0], node.now, node.out);
    EXPECT_TRUE(grafts().empty());
}

TEST(Protocol, WhatPeersCanMakeTheNodeHoldIsBounded) {
    Settings settings;
    settings.bounds.max_announcements_per_peer = 3;
    settings.bounds.max_topics_per_peer = 2;
    settings.bounds.max_remembered_ids = 4;
    settings.bounds.max_cached_payloads = 4;
    Node node(settings);
    node.befriend(peer(1));
    // Announcements past the peer's bound start no graft timers.
    std::vector<wire::Announcement> many;
    for (Byte i = 0; i < 10; ++i)
        many.push_back({MessageId{ByteArray<32>{i}}, 1});
    node.out.clear();
    node.receive(peer(1), wire::IHave{many});
    EXPECT_EQ(
        std::ranges::count_if(
            node.out, [](const auto& o) { return std::holds_alternative<step::StartTimer>(o); }),
        3);
    // A peer shares at most two topics with the node.
    for (Byte t = 2; t < 5; ++t) {
        OverlayState::Out ignored;
        node.state.subscribe(TopicId{ByteArray<32>{t}}, {}, ignored);
        node.receive(peer(1), wire::Join{}, TopicId{ByteArray<32>{t}});
    }
    EXPECT_EQ(node.state.neighbors(TopicId{ByteArray<32>{2}}).size(), 1u);
    EXPECT_TRUE(node.state.neighbors(TopicId{ByteArray<32>{3}}).empty());
    // Remembered ids are bounded: the oldest is forgotten, and comes through again.
    for (Byte i = 0; i < 6; ++i)
        node.receive(peer(1), wire::Gossip{0, std::make_shared<const Bytes>(Bytes{i})});
    node.receive(peer(1), wire::Gossip{0, std::make_shared<const Bytes>(Bytes{0})});
    EXPECT_EQ(node.count_received(), 7u);
}

} // namespace
} // namespace platform::overlay
