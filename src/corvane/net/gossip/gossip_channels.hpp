#pragma once

// The channels a topic's subscription is made of, and the topic events of the gossip manager.

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/base/bytes.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/oneshot.hpp"

#include <cstddef>
#include <set>
#include <variant>

namespace corvane::net {

/// What subscribers publish on a topic, in order. The listener of the topic's session is its one
/// receiver; a publisher waits while it is full.
inline constexpr std::size_t gossip_publish_queue_capacity = 128;
using GossipPublishSender = platform::runtime::QueueSender<platform::Bytes>;
using GossipPublishReceiver = platform::runtime::QueueReceiver<platform::Bytes>;

/// What the topic's session delivers, to every receiver made before it arrived. A receiver that
/// falls further behind loses the oldest values.
inline constexpr std::size_t gossip_topic_broadcast_capacity = 128;
using GossipTopicSender = platform::runtime::BroadcastSender<platform::Bytes>;
using GossipTopicReceiver = platform::runtime::BroadcastReceiver<platform::Bytes>;

/// Fired, or dropped unfired, once the topic has its first neighbours: the gate of the sender.
using JoinedSignal = platform::runtime::OneshotSender<std::monostate>;
using JoinedGate = platform::runtime::OneshotReceiver<std::monostate>;

namespace gossip_topic_event {
struct Joined {
    core::Topic topic;
    std::set<core::VerifyingKey> neighbours;
};
struct NeighbourUp {
    core::Topic topic;
    core::VerifyingKey node_id;
};
struct NeighbourDown {
    core::Topic topic;
    core::VerifyingKey node_id;
};
} // namespace gossip_topic_event

/// What the gossip manager tells about the overlays of all topics.
using GossipTopicEvent = std::variant<gossip_topic_event::Joined, gossip_topic_event::NeighbourUp,
                                      gossip_topic_event::NeighbourDown>;
inline constexpr std::size_t gossip_topic_events_capacity = 64;

/// A topic's neighbours at one moment, with a receiver of the topic events from that moment on:
/// together they let a reader that lost events take up the overlay's state again.
struct GossipNeighbours {
    std::set<core::VerifyingKey> neighbours;
    platform::runtime::BroadcastReceiver<GossipTopicEvent> events;
};

} // namespace corvane::net
