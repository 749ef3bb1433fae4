#pragma once

// The messages between the gossip manager, its topic sessions and the sessions' workers. They
// stand apart from the actors so that a child can report to its parent while the parent's
// header names the child.

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/net/gossip/gossip_channels.hpp"
#include "platform/overlay/events.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/mailbox.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::net {

using platform::overlay::PeerId;

/// The two channels a subscriber of a topic gets, and the session that serves them.
struct GossipTopicChannels {
    GossipPublishSender publish;
    GossipTopicSender deliveries;
    platform::runtime::ActorId session_id;
};

namespace gossip_manager_message {
/// Sent by the manager to itself at the end of its start.
struct RegisterProtocol {};
struct Subscribe {
    std::vector<core::VerifyingKey> peers;
    platform::runtime::Reply<GossipTopicChannels> reply;
    core::Topic topic;
};
struct Unsubscribe {
    core::Topic topic;
    /// The session the subscription was made for, once the manager named it; a later session
    /// of the topic stays.
    std::optional<platform::runtime::ActorId> session_id;
};
struct JoinPeers {
    std::vector<core::VerifyingKey> peers;
    core::Topic topic;
};
struct Joined {
    platform::runtime::ActorId session_id;
    std::vector<core::VerifyingKey> peers;
    core::Topic topic;
};
struct NeighbourUp {
    platform::runtime::ActorId session_id;
    core::VerifyingKey node_id;
};
struct NeighbourDown {
    platform::runtime::ActorId session_id;
    core::VerifyingKey node_id;
};
struct Received {
    platform::runtime::ActorId session_id;
    platform::Bytes content;
    core::VerifyingKey delivered_from;
    core::Topic topic;
    platform::overlay::DeliveryScope delivery_scope;
};
struct SubscribeEvents {
    platform::runtime::Reply<platform::runtime::BroadcastReceiver<GossipTopicEvent>> reply;
};
struct Neighbours {
    core::Topic topic;
    platform::runtime::Reply<GossipNeighbours> reply;
};
struct Shutdown {};
} // namespace gossip_manager_message

using GossipManagerMessage =
    std::variant<gossip_manager_message::RegisterProtocol, gossip_manager_message::Subscribe,
                 gossip_manager_message::Unsubscribe, gossip_manager_message::JoinPeers,
                 gossip_manager_message::Joined, gossip_manager_message::NeighbourUp,
                 gossip_manager_message::NeighbourDown, gossip_manager_message::Received,
                 gossip_manager_message::SubscribeEvents, gossip_manager_message::Neighbours,
                 gossip_manager_message::Shutdown>;
using GossipManagerMailbox = platform::runtime::Mailbox<GossipManagerMessage>;

namespace gossip_session_message {
/// One event of the topic's overlay after the first join, as the layer yielded it.
struct Event {
    platform::overlay::Event event;
};
/// The topic's first neighbours, once.
struct Joined {
    std::vector<PeerId> neighbours;
};
struct JoinPeers {
    std::vector<PeerId> peer_ids;
};
} // namespace gossip_session_message

using GossipSessionMessage =
    std::variant<gossip_session_message::Event, gossip_session_message::Joined,
                 gossip_session_message::JoinPeers>;
using GossipSessionMailbox = platform::runtime::Mailbox<GossipSessionMessage>;

} // namespace corvane::net
