/*
 * Makes the channels of each sync session and introduces the session to the event streams.
 * `start_session` keeps some ends in `sessions_`, sends a registration to each listener and
 * returns the ends that the session itself runs on. `event_stream` replays the sessions still in
 * the map, so a stream learns of a session whichever of the two was started first.
 */
#include "corvane/sync/manager/session_manager.hpp"

namespace corvane::sync {

namespace rt = platform::runtime;

SessionManager::SessionManager(store::SqliteStore store, std::shared_ptr<rt::WorkerPool> verifiers)
    : store_(std::move(store)), verifiers_(std::move(verifiers)) {}

SyncEventStream SessionManager::event_stream() {
    // Room for the sessions already running besides the notices of new ones, so that taking
    // them in never waits.
    auto [notices, received] =
        rt::make_bounded_queue<SessionRegistration>(notice_capacity + sessions_.size());
    // With 3 sessions the queue has 1031 places: 3 are taken here and 1028 stay free for new ones.
    for (const auto& [session_id, session] : sessions_)
        (void)notices.try_send(registration(session_id, session));
    listeners_.push_back(std::move(notices));
    return SyncEventStream(std::move(received), seen_capacity);
}

rt::Task<TopicLogSyncConfig> SessionManager::start_session(std::uint64_t session_id,
                                                           core::VerifyingKey node_id,
                                                           core::Topic topic, bool live_mode,
                                                           std::function<void()> stop) {
    auto [live, live_receiver] = rt::make_bounded_queue<LiveItem>(live_capacity);
    auto [events, first_receiver] = rt::make_broadcast<SyncEvent>(session_event_capacity);
    // An id used again replaces its old entry. The reference is used across the waits below: a map
    // keeps it valid while other sessions are inserted, but this entry must not be erased until
    // they are over.
    auto& session =
        sessions_
            .insert_or_assign(session_id, Session{topic, node_id, events, std::move(first_receiver),
                                                  live, std::move(stop)})
            .first->second;
    for (const auto& listener : listeners_) {
        // A listener whose stream is gone refuses the notice; it is skipped.
        (void)co_await listener.send(registration(session_id, session));
    }
    std::optional<rt::QueueReceiver<LiveItem>> live_input;
    if (live_mode)
        live_input.emplace(std::move(live_receiver));
    // Without live mode the receiver goes here, which closes the input: sends into it fail.
    co_return TopicLogSyncConfig{std::move(live_input), store_, std::move(events), verifiers_,
                                 topic};
}

// Empty for an id that is not in the map. A session started without live mode still gives a
// handle, but sends into it fail.
std::optional<SessionHandle> SessionManager::session_handle(std::uint64_t session_id) const {
    auto found = sessions_.find(session_id);
    if (found == sessions_.end())
        return std::nullopt;
    return found->second.live;
}

// An unknown id is ignored. Handles and registrations given out earlier hold senders of their own,
// which this does not take back.
void SessionManager::end_session(std::uint64_t session_id) {
    sessions_.erase(session_id);
}

// Subscribes anew on each call, so that every stream reads the session's events through its own
// receiver.
SessionRegistration SessionManager::registration(std::uint64_t session_id,
                                                 const Session& session) const {
    return {{session_id, session.topic, session.remote},
            session.events.subscribe(),
            session.live,
            session.stop};
}

} // namespace corvane::sync
