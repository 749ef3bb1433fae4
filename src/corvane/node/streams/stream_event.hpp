#pragma once

#include "corvane/core/verifying_key.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace corvane::node::streams {

/// When a sync session brought an operation in.
enum class SessionPhase {
    /// During the session's initial sync.
    Sync,
    /// After the session entered live mode.
    Live,
};

namespace source {
/// A sync session: its counters with the operation counted, and the topic's running totals.
struct SyncSession {
    core::VerifyingKey remote_node_id;
    std::uint64_t session_id = 0;
    std::uint64_t sent_operations = 0;
    std::uint64_t received_operations = 0;
    std::uint64_t sent_bytes = 0;
    std::uint64_t received_bytes = 0;
    std::uint64_t sent_bytes_topic_total = 0;
    std::uint64_t received_bytes_topic_total = 0;
    SessionPhase phase = SessionPhase::Sync;
    bool operator==(const SyncSession&) const = default;
};
/// An import into the stream.
struct ExternalStream {
    std::uint64_t session_id = 0;
    bool operator==(const ExternalStream&) const = default;
};
/// Replayed from the store, or made by this node.
struct LocalStore {
    bool operator==(const LocalStore&) const = default;
};
} // namespace source

/// Where a delivered operation came from.
using Source = std::variant<source::SyncSession, source::ExternalStream, source::LocalStore>;

namespace stream_event {
/// A session's initial sync began: what each side announced, and the topic's active sessions.
struct SyncStarted {
    core::VerifyingKey remote_node_id;
    std::uint64_t session_id = 0;
    std::uint64_t incoming_operations = 0;
    std::uint64_t outgoing_operations = 0;
    std::uint64_t incoming_bytes = 0;
    std::uint64_t outgoing_bytes = 0;
    std::uint64_t topic_sessions = 0;
    bool operator==(const SyncStarted&) const = default;
};
/// A session's initial sync finished, or (with an error) the session failed.
struct SyncEnded {
    core::VerifyingKey remote_node_id;
    std::uint64_t session_id = 0;
    std::uint64_t sent_operations = 0;
    std::uint64_t received_operations = 0;
    std::uint64_t sent_bytes = 0;
    std::uint64_t received_bytes = 0;
    std::uint64_t sent_bytes_topic_total = 0;
    std::uint64_t received_bytes_topic_total = 0;
    std::optional<std::string> error;
    bool operator==(const SyncEnded&) const = default;
};
struct ImportStarted {
    std::uint64_t session_id = 0;
    bool operator==(const ImportStarted&) const = default;
};
struct ImportEnded {
    std::uint64_t session_id = 0;
    bool operator==(const ImportEnded&) const = default;
};
/// The replay begins and announces how many operations its plan counts.
struct ReplayStarted {
    std::uint64_t total_operations = 0;
    bool operator==(const ReplayStarted&) const = default;
};
struct ReplayEnded {
    bool operator==(const ReplayEnded&) const = default;
};
} // namespace stream_event

/// What a topic stream reports besides operations.
using StreamEvent =
    std::variant<stream_event::SyncStarted, stream_event::SyncEnded, stream_event::ImportStarted,
                 stream_event::ImportEnded, stream_event::ReplayStarted, stream_event::ReplayEnded>;

} // namespace corvane::node::streams
