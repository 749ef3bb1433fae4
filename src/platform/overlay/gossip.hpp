#pragma once

// The gossip layer: per-topic overlays of peers, each with its own membership and broadcast
// tree, over one QUIC connection per neighbour that carries every topic shared with it.
//
// Threads: the layer runs on a thread of its own, which owns every connection, stream, timer
// and the protocol state. Every call below may come from any thread and task; none waits for
// the layer's thread except where it says so.
//
// Lifetime: `Gossip` is a shared handle; the layer runs until `shutdown`, or until the last
// handle is gone (which shuts it down too; drop it on a thread other than the layer's). After
// shutdown every command fails with `Closed`, every event stream ends, and `subscribe` hands out
// a subscription that is closed from the start.

#include "platform/base/result.hpp"
#include "platform/overlay/events.hpp"
#include "platform/overlay/gossip_error.hpp"
#include "platform/overlay/overlay_state.hpp"
#include "platform/overlay/settings.hpp"
#include "platform/overlay/transport.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/broadcast.hpp"

#include <memory>
#include <set>
#include <vector>

namespace platform::overlay {

namespace gossip_detail {
struct Core;
struct Lease;
struct NeighborSnapshot;
struct BroadcastCommand {
    Payload payload;
};
struct JoinCommand {
    std::vector<PeerId> peers;
};
using Command = std::variant<BroadcastCommand, JoinCommand>;
} // namespace gossip_detail

struct DetachedTopic;

/// The command handle of one subscription. Copies share its one command queue, which holds
/// `Bounds::commands_per_subscription` commands; the layer takes them in order.
class TopicSender {
public:
    /// Sends `payload` to the whole topic, except to this node. The bytes are moved, not copied,
    /// and nothing is added in front. Completes once the layer has the command, waiting while
    /// the queue is full. A payload above the maximum message size fails with `TooLarge` and
    /// the handle goes on working; after shutdown every call fails with `Closed`. A payload the
    /// node sent or received within the id retention is one message, and is not sent again.
    runtime::Task<Result<void, GossipError>> broadcast(Bytes payload) const;
    /// Asks each of `peers` to take this node into the topic's overlay, as given: order,
    /// repeats and an empty list are the caller's. Completes as `broadcast` does.
    runtime::Task<Result<void, GossipError>> join_peers(std::vector<PeerId> peers) const;

private:
    friend class Gossip;
    friend DetachedTopic detached_topic(std::size_t max_message_size, std::size_t capacity);
    TopicSender(runtime::QueueSender<gossip_detail::Command> queue,
                std::shared_ptr<gossip_detail::Lease> lease, std::size_t max_message_size);

    runtime::QueueSender<gossip_detail::Command> queue_;
    std::shared_ptr<gossip_detail::Lease> lease_;
    std::size_t max_message_size_;
};

/// The event stream of one subscription, read by one task at a time. It keeps the topic's
/// neighbour set: a neighbour is in it before its `NeighborUp` is returned and out of it before
/// its `NeighborDown` is. A reader that falls more than `Bounds::events_per_subscription` events
/// behind skips them and gets `Lagged`, with the set read afresh from the topic's active view;
/// it never holds the layer up.
class TopicEvents {
public:
    /// The next event; `Closed` once the layer has shut down and the events before were read.
    runtime::Task<Result<Event, GossipError>> next();
    const std::set<PeerId>& neighbors() const { return neighbors_; }

private:
    friend class Gossip;
    friend DetachedTopic detached_topic(std::size_t max_message_size, std::size_t capacity);
    TopicEvents(runtime::BroadcastReceiver<Event> receiver,
                std::shared_ptr<gossip_detail::NeighborSnapshot> snapshot,
                std::shared_ptr<gossip_detail::Lease> lease);

    runtime::BroadcastReceiver<Event> receiver_;
    std::shared_ptr<gossip_detail::NeighborSnapshot> snapshot_;
    std::shared_ptr<gossip_detail::Lease> lease_;
    std::set<PeerId> neighbors_;
};

struct Subscription {
    TopicSender sender;
    TopicEvents events;
};

class Gossip {
public:
    /// Starts the layer over `transport`, whose identity becomes the layer's. Fails when the
    /// maximum message size is below `min_message_size`.
    static Result<Gossip, GossipError> start(std::shared_ptr<Transport> transport,
                                             Settings settings);

    /// Follows `topic`, joining `bootstrap`; returns at once, without waiting for neighbours.
    /// A topic may be subscribed again while an earlier subscription lives: each gets its own
    /// handle and stream, and events go to both. The topic is left once every handle and
    /// stream of every subscription of it is gone.
    Subscription subscribe(const TopicId& topic, std::vector<PeerId> bootstrap);
    /// Takes over an incoming connection that asked for the layer's protocol: hands it to the
    /// layer's thread and returns at once. May be called for several connections side by side.
    void handle_incoming(quic::Connection connection);
    /// Ends the layer and waits until its thread has let go of every connection and task.
    runtime::Task<void> shutdown();
    /// What the node has sent and delivered so far, over all topics.
    Counters counters() const;

private:
    explicit Gossip(std::shared_ptr<gossip_detail::Core> core) : core_(std::move(core)) {}
    std::shared_ptr<gossip_detail::Core> core_;
};

} // namespace platform::overlay
