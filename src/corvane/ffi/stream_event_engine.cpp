/*
 * Translates the engine's stream sources and events into the facade's own types. Two visitors at
 * the end take whichever case the engine's variant holds, and overload resolution picks the
 * matching `facade_case`, whose result is wrapped in the facade's variant. Nothing is kept between
 * calls.
 */
#include "corvane/ffi/stream_event_engine.hpp"

#include "corvane/ffi/errors_engine.hpp"
#include "corvane/ffi/values_engine.hpp"

namespace corvane_ffi {
namespace {

namespace engine = corvane::node::streams;

// Two-way choice: whatever is not `Live` becomes `Sync`, so a further engine phase would also come
// out as `Sync`.
SessionPhase facade_phase(engine::SessionPhase phase) {
    return phase == engine::SessionPhase::Live ? SessionPhase::Live : SessionPhase::Sync;
}

// The values fill the struct by position, in the order `Source::SyncSession` declares its fields.
// The counters share one type, so swapping two of them still compiles and would silently mix up
// sent and received.
Source::SyncSession facade_case(const engine::source::SyncSession& session) {
    return {facade_value(session.remote_node_id),
            session.session_id,
            session.sent_operations,
            session.received_operations,
            session.sent_bytes,
            session.received_bytes,
            session.sent_bytes_topic_total,
            session.received_bytes_topic_total,
            facade_phase(session.phase)};
}

Source::ExternalStream facade_case(const engine::source::ExternalStream& external) {
    return {external.session_id};
}

Source::LocalStore facade_case(const engine::source::LocalStore&) {
    return {};
}

StreamEvent::SyncStarted facade_case(const engine::stream_event::SyncStarted& started) {
    return {facade_value(started.remote_node_id),
            started.session_id,
            started.incoming_operations,
            started.outgoing_operations,
            started.incoming_bytes,
            started.outgoing_bytes,
            started.topic_sessions};
}

// Filled by position too. `error` stays empty for a session that finished normally, which is how
// the client tells the two endings apart.
StreamEvent::SyncEnded facade_case(const engine::stream_event::SyncEnded& ended) {
    std::optional<SyncError> error;
    if (ended.error)
        error = sync_error(*ended.error);
    return {facade_value(ended.remote_node_id),
            ended.session_id,
            ended.sent_operations,
            ended.received_operations,
            ended.sent_bytes,
            ended.received_bytes,
            ended.sent_bytes_topic_total,
            ended.received_bytes_topic_total,
            std::move(error)};
}

StreamEvent::ImportStarted facade_case(const engine::stream_event::ImportStarted& started) {
    return {started.session_id};
}

StreamEvent::ImportEnded facade_case(const engine::stream_event::ImportEnded& ended) {
    return {ended.session_id};
}

StreamEvent::ReplayStarted facade_case(const engine::stream_event::ReplayStarted& started) {
    return {started.total_operations};
}

StreamEvent::ReplayEnded facade_case(const engine::stream_event::ReplayEnded&) {
    return {};
}

} // namespace

// The lambda is compiled for each alternative of the engine's variant, so a new case without a
// `facade_case` overload stops the build instead of being lost at run time.
Source facade_source(const engine::Source& source) {
    return std::visit([](const auto& engine_case) { return Source{facade_case(engine_case)}; },
                      source);
}

StreamEvent facade_stream_event(const engine::StreamEvent& event) {
    return std::visit([](const auto& engine_case) { return StreamEvent{facade_case(engine_case)}; },
                      event);
}

} // namespace corvane_ffi
