#pragma once

#include "corvane/node/streams/stream_event.hpp"
#include "corvane/node/streams/sync_session_event.hpp"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace corvane::node::streams {

/// The sync accounting of one topic stream: the latest counters of each session under way, which
/// of them are live, and the topic's running byte totals. It turns each session event into what
/// the stream reports for it. Owned by the stream's run task alone; kept for no longer.
class SyncMetrics {
public:
    /// What an event gives the stream: nothing, an event to deliver, or the source of the event's
    /// operation.
    using Outcome = std::variant<std::monostate, stream_event::SyncStarted, stream_event::SyncEnded,
                                 source::SyncSession>;

    /// Applies `event` first, then reports from the changed state. Events of sessions never
    /// opened are applied as they come; counts never go below zero, sums wrap.
    Outcome update(SyncSessionEvent event);

    std::uint64_t active_sessions() const { return active_sessions_; }

private:
    /// The session leaves: its last counters, or zeros when none were kept.
    SessionMetrics close(std::uint64_t session_id);

    std::unordered_map<std::uint64_t, SessionMetrics> sessions_;
    std::unordered_set<std::uint64_t> live_sessions_;
    std::uint64_t active_sessions_ = 0;
    std::uint64_t topic_sent_bytes_ = 0;
    std::uint64_t topic_received_bytes_ = 0;
};

} // namespace corvane::node::streams
