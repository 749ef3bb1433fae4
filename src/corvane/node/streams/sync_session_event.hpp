#pragma once

#include "corvane/core/verifying_key.hpp"
#include "corvane/sync/protocols/sync_event.hpp"

#include <cstdint>
#include <variant>

namespace corvane::node::streams {

/// The counters one sync session reports with its events.
using SessionMetrics = sync::SyncCounters;

namespace session_event {
/// A sync session of the topic began.
struct SessionOpened {
    bool operator==(const SessionOpened&) const = default;
};
using sync::sync_event::InitialSyncFinished;
using sync::sync_event::InitialSyncStarted;
using sync::sync_event::LiveModeStarted;
using sync::sync_event::OperationReceived;
/// The session ended without error, with its final counters.
using SessionClosed = sync::sync_event::SyncFinished;
/// The session ended with an error.
using SessionFailed = sync::sync_event::SyncFailed;
} // namespace session_event

/// One event of one sync session of a topic, as the topic's sync event stream yields it.
struct SyncSessionEvent {
    using Case = std::variant<session_event::SessionOpened, session_event::InitialSyncStarted,
                              session_event::InitialSyncFinished, session_event::LiveModeStarted,
                              session_event::OperationReceived, session_event::SessionClosed,
                              session_event::SessionFailed>;

    std::uint64_t session_id = 0;
    core::VerifyingKey remote_node_id;
    Case event;
};

} // namespace corvane::node::streams
