/*
 * Turns each sync session event into what the topic stream reports for it, while keeping the
 * accounting behind those reports. update() dispatches on the event's case, changes the
 * per-session counters, the live set, the active count and the topic byte totals, and only then
 * builds the result from them. Sessions leave through close(), which hands back the last counters
 * kept. The order inside each branch matters, because the reported totals are read at the moment
 * the result is built.
 */
#include "corvane/node/streams/sync_metrics.hpp"

#include <type_traits>

namespace corvane::node::streams {
namespace {

// Both phases of a session together; sums wrap like every counter here.
std::uint64_t sent_operations(const SessionMetrics& m) {
    return m.sent_operations + m.live_sent_operations;
}
std::uint64_t received_operations(const SessionMetrics& m) {
    return m.received_operations + m.live_received_operations;
}
std::uint64_t sent_bytes(const SessionMetrics& m) {
    return m.sent_bytes + m.live_sent_bytes;
}
std::uint64_t received_bytes(const SessionMetrics& m) {
    return m.received_bytes + m.live_received_bytes;
}

} // namespace

SyncMetrics::Outcome SyncMetrics::update(SyncSessionEvent event) {
    using namespace session_event;
    const auto id = event.session_id;
    const auto& remote = event.remote_node_id;
    // Reads the topic totals when it is called, not when it is defined, so a branch that adds to
    // them has to do so before calling it.
    auto ended = [&](const SessionMetrics& m, std::optional<std::string> error) {
        return stream_event::SyncEnded{remote,
                                       id,
                                       sent_operations(m),
                                       received_operations(m),
                                       sent_bytes(m),
                                       received_bytes(m),
                                       topic_sent_bytes_,
                                       topic_received_bytes_,
                                       std::move(error)};
    };
    return std::visit(
        [&]<typename Case>(Case& happened) -> Outcome {
            if constexpr (std::is_same_v<Case, SessionOpened>) {
                ++active_sessions_;
                sessions_[id] = SessionMetrics{};
                return std::monostate{};
            } else if constexpr (std::is_same_v<Case, InitialSyncStarted>) {
                const auto& m = happened.counters;
                // Counters arrive as running figures for the session, so the newest set replaces
                // the kept one instead of being added to it.
                sessions_[id] = m;
                return stream_event::SyncStarted{remote,
                                                 id,
                                                 m.incoming_operations,
                                                 m.outgoing_operations,
                                                 m.incoming_bytes,
                                                 m.outgoing_bytes,
                                                 active_sessions_};
            } else if constexpr (std::is_same_v<Case, InitialSyncFinished>) {
                const auto& m = happened.counters;
                sessions_[id] = m;
                // Added before the report, so that it includes this session: with 100 bytes sent
                // on the topic and 30 by the session, the event says 130.
                topic_sent_bytes_ += sent_bytes(m);
                topic_received_bytes_ += received_bytes(m);
                // Only the initial sync is over here. The session stays in the maps and in the
                // active count, and a later failure gives a second SyncEnded, that time with an
                // error.
                return ended(m, std::nullopt);
            } else if constexpr (std::is_same_v<Case, LiveModeStarted>) {
                live_sessions_.insert(id);
                return std::monostate{};
            } else if constexpr (std::is_same_v<Case, OperationReceived>) {
                const auto& m = happened.counters;
                sessions_[id] = m;
                // The topic totals do not move with an operation; the phase depends solely on
                // whether LiveModeStarted has been seen for this id.
                return source::SyncSession{remote,
                                           id,
                                           sent_operations(m),
                                           received_operations(m),
                                           sent_bytes(m),
                                           received_bytes(m),
                                           topic_sent_bytes_,
                                           topic_received_bytes_,
                                           live_sessions_.contains(id) ? SessionPhase::Live
                                                                       : SessionPhase::Sync};
            } else if constexpr (std::is_same_v<Case, SessionClosed>) {
                close(id);
                topic_sent_bytes_ += sent_bytes(happened.counters);
                topic_received_bytes_ += received_bytes(happened.counters);
                return std::monostate{};
            } else {
                // A case added to the variant without a branch above stops the build here instead
                // of being handled as a failure.
                static_assert(std::is_same_v<Case, SessionFailed>);
                // The report uses the counters kept from the session's last event, which close()
                // returns as it removes them.
                return ended(close(id), std::move(happened.error));
            }
        },
        event.event);
}

SessionMetrics SyncMetrics::close(std::uint64_t session_id) {
    // The count is unsigned, so without this check closing a session that was never opened would
    // wrap 0 to the largest value.
    if (active_sessions_ > 0)
        --active_sessions_;
    live_sessions_.erase(session_id);
    const auto kept = sessions_.find(session_id);
    if (kept == sessions_.end())
        return SessionMetrics{};
    // Copied out first, because erasing the entry invalidates the iterator.
    const auto last = kept->second;
    sessions_.erase(kept);
    return last;
}

} // namespace corvane::node::streams
