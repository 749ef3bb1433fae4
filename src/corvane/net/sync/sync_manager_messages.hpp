#pragma once

// The messages of the sync manager, apart from the actor so that its senders (the log-sync
// client, the sync handle, the protocol handler) can be built without it.

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/net/sync/live_inputs.hpp"
#include "corvane/net/sync/sync_topic_manager_messages.hpp"
#include "corvane/sync/manager/sync_session.hpp"
#include "platform/quic/connection.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/mailbox.hpp"

#include <memory>
#include <optional>
#include <variant>

namespace corvane::net {

using SyncEventReceiver = sync::SyncStreamReceiver;

/// A followed topic as its subscribers reach it: its topic manager, and its sessions' live
/// inputs, where the node's new operations go.
struct TopicSync {
    SyncTopicManagerMailbox topic_manager;
    std::shared_ptr<const LiveInputs> live;
};

namespace sync_manager_message {
/// Follows the topic, if not yet followed; the answer is how to reach its sync.
struct Subscribe {
    core::Topic topic;
    bool live_mode;
    platform::runtime::Reply<TopicSync> reply;
};
/// A receiver of the topic's sync events from now on, or none when the topic is not followed.
struct SubscribeEvents {
    core::Topic topic;
    platform::runtime::Reply<std::optional<SyncEventReceiver>> reply;
};
/// Stops following the topic. With a topic manager named, only while that one serves it, so
/// that a late release of an old subscription leaves a newer one alone.
struct Unsubscribe {
    core::Topic topic;
    std::optional<platform::runtime::ActorId> topic_manager;
};
struct NeighbourUp {
    core::VerifyingKey node_id;
    core::Topic topic;
};
/// A connection whose topic handshake was answered; dropped undelivered, it is released.
struct Accept {
    platform::quic::Connection connection;
    core::VerifyingKey node_id;
    core::Topic topic;
};
struct NeighbourDown {
    core::VerifyingKey node_id;
    core::Topic topic;
};
/// Sent by the manager to itself at the end of its start.
struct RegisterProtocol {};
} // namespace sync_manager_message

using SyncManagerMessage =
    std::variant<sync_manager_message::Subscribe, sync_manager_message::SubscribeEvents,
                 sync_manager_message::Unsubscribe, sync_manager_message::NeighbourUp,
                 sync_manager_message::Accept, sync_manager_message::NeighbourDown,
                 sync_manager_message::RegisterProtocol>;
using SyncManagerMailbox = platform::runtime::Mailbox<SyncManagerMessage>;

} // namespace corvane::net
