#pragma once

// The messages of a topic's sync manager, apart from the actor so that its senders (the sync
// manager, the sync handle) can name them without the actor's header.

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/quic/connection.hpp"
#include "platform/runtime/mailbox.hpp"

#include <cstdint>
#include <variant>

namespace corvane::net {

namespace sync_topic_manager_message {
/// The topic's sync overlay reports the node as a neighbour: sync with it from now on.
struct InitiateSync {
    core::VerifyingKey node_id;
    core::Topic topic;
    bool live_mode;
};
/// A connection the node opened, its topic handshake answered.
struct AcceptSync {
    platform::quic::Connection connection;
    core::VerifyingKey node_id;
    core::Topic topic;
    bool live_mode;
};
/// Sent by the topic manager to itself a while after a session with the node ended too early.
struct Resync {
    core::VerifyingKey node_id;
    bool live_mode;
};
struct CloseAllSessions {};
/// The node left the topic's sync overlay: end the sessions with it.
struct EndSync {
    core::VerifyingKey node_id;
};
/// Sent by the topic's event stream, or by a publish that found the session's live input full:
/// something meant for the session was lost, so it is ended and synced again.
struct SessionFellBehind {
    std::uint64_t session_id;
};
/// A reader of the topic's events fell behind and lost some: every session is ended and synced
/// again, so that what the reader lost is fetched anew.
struct ResyncAll {};
} // namespace sync_topic_manager_message

using SyncTopicManagerMessage =
    std::variant<sync_topic_manager_message::InitiateSync, sync_topic_manager_message::AcceptSync,
                 sync_topic_manager_message::Resync, sync_topic_manager_message::CloseAllSessions,
                 sync_topic_manager_message::EndSync, sync_topic_manager_message::SessionFellBehind,
                 sync_topic_manager_message::ResyncAll>;
using SyncTopicManagerMailbox = platform::runtime::Mailbox<SyncTopicManagerMessage>;

} // namespace corvane::net
