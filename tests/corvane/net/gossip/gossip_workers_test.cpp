/*
 * Runs the gossip workers without a session around them. Outbound, a payload goes from the publish
 * queue to the listener, on to the sender, and out as a broadcast command once the join gate has
 * opened. Inbound, overlay events go through the receiver to a recorder standing in the session's
 * place. The detached topic gives the tests the far end of both paths, and blocking reads on its
 * queues replace any sleeping.
 */
#include "corvane/core/signing_key.hpp"
#include "corvane/net/gossip/gossip_listener.hpp"
#include "corvane/net/gossip/gossip_receiver.hpp"
#include "corvane/net/gossip/gossip_sender.hpp"
#include "corvane/net/gossip/recorder.hpp"
#include "platform/overlay/detached_topic.hpp"
#include "platform/runtime/loop.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;
namespace overlay = platform::overlay;

// Public key bytes are a valid peer id, so the result is dereferenced without a check.
PeerId peer(std::uint8_t seed) {
    return *PeerId::from_bytes(core::SigningKey::from_seed({seed}).verifying_key().as_bytes());
}

platform::Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

/// The payload of the next command the topic's handle issued; fails the test for a join.
platform::Bytes next_broadcast(rt::ActorSpawner& loop, overlay::DetachedTopic& topic) {
    auto command = loop.block_on(topic.commands.receive());
    EXPECT_TRUE(command.has_value());
    // A command of another kind fails the expectation but does not end the test; the caller then
    // compares against an empty payload.
    const auto* broadcast = std::get_if<overlay::gossip_detail::BroadcastCommand>(&*command);
    EXPECT_NE(broadcast, nullptr);
    return broadcast ? *broadcast->payload : platform::Bytes{};
}

// `start` is separate from construction and moves the gate and the queue's receiving half out, so
// it can be called once per object. The sending halves stay here for the test to use.
struct Outbound {
    rt::ActorSpawner loop;
    overlay::DetachedTopic topic = overlay::detached_topic(4096, 64);
    std::pair<GossipPublishSender, GossipPublishReceiver> queue =
        rt::make_bounded_queue<platform::Bytes>(gossip_publish_queue_capacity);
    std::pair<JoinedSignal, JoinedGate> gate = rt::make_oneshot<std::monostate>();

    void start() {
        // The sender comes first because the listener needs its reference to hand payloads to.
        auto sender = *loop.block_on(rt::spawn<GossipSender>(
            loop, rt::Parent::none(), topic.subscription.sender, std::move(gate.second)));
        (void)*loop.block_on(
            rt::spawn<GossipListener>(loop, rt::Parent::none(), std::move(queue.second), sender));
    }
    void publish(std::string_view text) {
        // Success means the queue took the payload, not that the listener or the sender has seen
        // it.
        ASSERT_TRUE(loop.block_on(queue.first.send(bytes(text))));
    }
};

TEST(GossipOutbound, WhatWasPublishedBeforeTheJoinGoesOutInOrderOnceTheGateOpens) {
    // The gate has two ways to open, by a signal or by the signal's end being dropped, and both
    // must release the waiting payloads. `fired` is printed with a failure to tell which round it
    // was.
    for (const bool fired : {true, false}) {
        Outbound outbound;
        outbound.start();
        outbound.publish("first");
        // An empty payload is a message like any other: it must be neither skipped nor taken for
        // the end of the queue.
        outbound.publish("");
        outbound.publish("third");
        // Nothing leaves before the gate: a command now would be queued ahead of the marker.
        ASSERT_TRUE(outbound.loop.block_on(outbound.topic.subscription.sender.join_peers({})));
        // Commands come out in the order they were issued, so finding the join first shows that no
        // broadcast was sent while the gate was shut.
        EXPECT_TRUE(std::holds_alternative<overlay::gossip_detail::JoinCommand>(
            *outbound.loop.block_on(outbound.topic.commands.receive())));
        if (fired)
            (void)std::move(outbound.gate.first).send(std::monostate{});
        else
            outbound.gate.first = JoinedSignal{}; // dropped unfired: the gate opens all the same
        EXPECT_EQ(next_broadcast(outbound.loop, outbound.topic), bytes("first")) << fired;
        EXPECT_EQ(next_broadcast(outbound.loop, outbound.topic), bytes("")) << fired;
        EXPECT_EQ(next_broadcast(outbound.loop, outbound.topic), bytes("third")) << fired;
        // Once the waiting payloads are out, a new one goes straight through without another
        // signal.
        outbound.publish("after");
        EXPECT_EQ(next_broadcast(outbound.loop, outbound.topic), bytes("after")) << fired;
    }
}

TEST(GossipOutbound, ALongWaitForTheJoinKeepsOnlyTheNewestPayloads) {
    Outbound outbound;
    outbound.start();
    // Five more than the sender holds: payloads 0 to 4 are pushed out by later ones, and the first
    // to be sent is "5".
    const std::size_t published = gossip_sender_max_waiting + 5;
    for (std::size_t i = 0; i < published; ++i)
        outbound.publish(std::to_string(i));
    // The listener has handed every payload on once the queue can take one more and is empty.
    ASSERT_TRUE(outbound.loop.block_on(outbound.topic.subscription.sender.join_peers({})));
    (void)outbound.loop.block_on(outbound.topic.commands.receive());
    (void)std::move(outbound.gate.first).send(std::monostate{});
    // Starts at `published - gossip_sender_max_waiting`, which is 5, and expects every later
    // number in order, so a sender that dropped the newest instead would fail on the first
    // comparison.
    for (std::size_t i = published - gossip_sender_max_waiting; i < published; ++i)
        EXPECT_EQ(next_broadcast(outbound.loop, outbound.topic), bytes(std::to_string(i)));
}

// Mirrors the outbound harness: `start` moves the event stream into the receiver, so it too can be
// called only once.
struct Inbound {
    rt::ActorSpawner loop;
    overlay::DetachedTopic topic = overlay::detached_topic(4096, 64);
    std::pair<rt::QueueSender<GossipSessionMessage>, rt::QueueReceiver<GossipSessionMessage>>
        reports = rt::make_unbounded_queue<GossipSessionMessage>();

    void start() {
        auto session = *loop.block_on(
            rt::spawn<Recorder<GossipSessionMessage>>(loop, rt::Parent::none(), reports.first));
        (void)*loop.block_on(rt::spawn<GossipReceiver>(loop, rt::Parent::none(),
                                                       std::move(topic.subscription.events),
                                                       GossipSessionMailbox(session)));
    }
    void emit(overlay::Event event) { ASSERT_TRUE(topic.events.send(std::move(event))); }
    // Blocks until a report arrives, so a missing report shows as a hang and not as a failed
    // check.
    GossipSessionMessage next() { return *loop.block_on(reports.second.receive()); }
};

TEST(GossipInbound, TheFirstNeighbourJoinsTheTopicOnceAndIsNotRepeatedAsAnEvent) {
    Inbound inbound;
    inbound.start();
    const auto content = std::make_shared<const platform::Bytes>(bytes("early"));
    // Four events go in and three reports come out: this one is dropped, the first neighbour turns
    // into the join, and the last two pass as events.
    inbound.emit(overlay::event::Received{content, overlay::Neighbors{}, peer(2)});
    inbound.emit(overlay::event::NeighborUp{peer(2)});
    inbound.emit(overlay::event::NeighborDown{peer(2)});
    inbound.emit(overlay::event::NeighborUp{peer(3)});

    // `std::get` throws on any other kind of message, so this also checks that nothing was
    // reported ahead of the join.
    const auto joined = std::get<gossip_session_message::Joined>(inbound.next());
    EXPECT_EQ(joined.neighbours, std::vector{peer(2)});
    // The message that came before the join is not passed on; every later event is, in order.
    const auto down = std::get<gossip_session_message::Event>(inbound.next());
    // Had the first neighbour been repeated as an event, a `NeighborUp` would be found here
    // instead.
    EXPECT_EQ(std::get<overlay::event::NeighborDown>(down.event).peer, peer(2));
    const auto up = std::get<gossip_session_message::Event>(inbound.next());
    EXPECT_EQ(std::get<overlay::event::NeighborUp>(up.event).peer, peer(3));
}

} // namespace
} // namespace corvane::net
