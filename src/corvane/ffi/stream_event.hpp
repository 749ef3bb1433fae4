#pragma once

#include "corvane/ffi/topic_stream_errors.hpp"
#include "corvane/ffi/verifying_key.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace corvane_ffi {

/// The part of a sync session in which an operation arrived.
enum class SessionPhase { Sync, Live };

/// Where a delivered operation came from.
struct Source {
    /// A sync session with a peer, with what it has carried so far.
    struct SyncSession {
        std::shared_ptr<VerifyingKey> remote_node_id;
        std::uint64_t session_id = 0;
        std::uint64_t sent_operations = 0;
        std::uint64_t received_operations = 0;
        std::uint64_t sent_bytes = 0;
        std::uint64_t received_bytes = 0;
        /// Over every session of the topic.
        std::uint64_t sent_bytes_topic_total = 0;
        std::uint64_t received_bytes_topic_total = 0;
        SessionPhase phase = SessionPhase::Sync;
    };
    /// Replayed from the store, or published by this node.
    struct LocalStore {};
    /// An import from an external stream.
    struct ExternalStream {
        std::uint64_t session_id = 0;
    };

    std::variant<SyncSession, LocalStore, ExternalStream> value;
};

/// What a topic stream reports besides its operations.
struct StreamEvent {
    /// A session's initial sync began: what each side announced it will send, and how many
    /// sessions of the topic run now.
    struct SyncStarted {
        std::shared_ptr<VerifyingKey> remote_node_id;
        std::uint64_t session_id = 0;
        std::uint64_t incoming_operations = 0;
        std::uint64_t outgoing_operations = 0;
        std::uint64_t incoming_bytes = 0;
        std::uint64_t outgoing_bytes = 0;
        std::uint64_t topic_sessions = 0;
    };
    /// A session's initial sync finished, or the session failed: then `error` says why.
    struct SyncEnded {
        std::shared_ptr<VerifyingKey> remote_node_id;
        std::uint64_t session_id = 0;
        std::uint64_t sent_operations = 0;
        std::uint64_t received_operations = 0;
        std::uint64_t sent_bytes = 0;
        std::uint64_t received_bytes = 0;
        std::uint64_t sent_bytes_topic_total = 0;
        std::uint64_t received_bytes_topic_total = 0;
        std::optional<SyncError> error;
    };
    struct ImportStarted {
        std::uint64_t session_id = 0;
    };
    struct ImportEnded {
        std::uint64_t session_id = 0;
    };
    /// The replay of stored operations begins and expects this many.
    struct ReplayStarted {
        std::uint64_t total_operations = 0;
    };
    struct ReplayEnded {};

    std::variant<SyncStarted, SyncEnded, ImportStarted, ImportEnded, ReplayStarted, ReplayEnded>
        value;
};

} // namespace corvane_ffi
