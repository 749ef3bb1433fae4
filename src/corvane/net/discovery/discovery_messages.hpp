#pragma once

// The values that pass between the discovery manager, its walkers and its sessions, apart from
// the actors themselves, so that each can be built and tested before the manager.

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/discovery/psi_message.hpp"
#include "platform/quic/connection.hpp"
#include "platform/runtime/actor_errors.hpp"
#include "platform/runtime/actor_id.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/mailbox.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <variant>

namespace corvane::net {

/// What a successful discovery session learned.
struct DiscoveryResult {
    /// The node of the session, as the manager named it when it started the session.
    core::VerifyingKey remote_node_id;
    std::set<core::Topic> common_topics;
    /// The peer's signed addresses of every node it knows, not checked yet.
    discovery::TransportInfoMap transport_infos;

    bool operator==(const DiscoveryResult&) const = default;
};

namespace discovery_event {
struct SessionStarted {
    core::VerifyingKey remote_node_id;
    /// The remote node opened the connection.
    bool accepted;
};
struct SessionEnded {
    core::VerifyingKey remote_node_id;
    bool accepted;
    DiscoveryResult result;
    platform::runtime::Duration duration;
};
struct SessionFailed {
    core::VerifyingKey remote_node_id;
    bool accepted;
    std::string error;
    platform::runtime::Duration duration;
};
} // namespace discovery_event

/// What the discovery manager tells those who subscribed to it.
using DiscoveryEvent = std::variant<discovery_event::SessionStarted, discovery_event::SessionEnded,
                                    discovery_event::SessionFailed>;

struct DiscoveryMetrics {
    std::uint64_t failed_sessions = 0;
    std::uint64_t successful_sessions = 0;
    /// Received transport infos that the address book took as newer than what it held.
    std::uint64_t new_transport_infos = 0;

    bool operator==(const DiscoveryMetrics&) const = default;
};

/// The messages of the discovery manager. Walkers and sessions name themselves by actor id; the
/// manager keeps their references.
namespace discovery_manager_message {
/// The manager to itself, once its start step has run.
struct Initialise {};
/// A walker picked `node_id` for its next session.
struct InitiateSession {
    core::VerifyingKey node_id;
    platform::runtime::ActorId walker;
};
/// A peer opened a discovery connection.
struct AcceptSession {
    core::VerifyingKey node_id;
    platform::quic::Connection connection;
};
/// A session's exchange succeeded.
struct SessionEnded {
    platform::runtime::ActorId session;
    DiscoveryResult result;
};
/// A session failed, as the manager's supervision heard.
struct SessionFailed {
    platform::runtime::ActorId session;
    platform::runtime::ActorError error;
};
/// The own topics or addresses changed: walkers waiting out their back-off go at once.
struct ResetWalkers {};
struct Subscribe {
    platform::runtime::OneshotSender<platform::runtime::BroadcastReceiver<DiscoveryEvent>> reply;
};
struct Metrics {
    platform::runtime::OneshotSender<DiscoveryMetrics> reply;
};
} // namespace discovery_manager_message

using DiscoveryManagerMessage =
    std::variant<discovery_manager_message::Initialise, discovery_manager_message::InitiateSession,
                 discovery_manager_message::AcceptSession, discovery_manager_message::SessionEnded,
                 discovery_manager_message::SessionFailed, discovery_manager_message::ResetWalkers,
                 discovery_manager_message::Subscribe, discovery_manager_message::Metrics>;

/// How walkers and sessions reach the manager: a send that never waits, whose failure (the
/// manager has ended) is dropped.
using DiscoveryManagerMailbox = platform::runtime::Mailbox<DiscoveryManagerMessage>;

} // namespace corvane::net
