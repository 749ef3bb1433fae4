#pragma once

#include "corvane/core/verifying_key.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "corvane/sync/manager/sync_event_stream.hpp"
#include "corvane/sync/manager/topic_session_map.hpp"
#include "corvane/sync/protocols/topic_log_sync.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::sync {

/// Where a session's live input is fed from: a send waits while the session's queue is full and
/// fails once the session has ended.
using SessionHandle = platform::runtime::QueueSender<LiveItem>;

/// The channels of every sync session of one topic manager: each session's live input and event
/// channel, and the event streams that merge the sessions' events. Only its topic manager uses
/// it, one call at a time; the channels it makes cross to the sessions' thread.
class SessionManager {
public:
    /// New operations waiting for one session; a session this far behind is synced afresh.
    static constexpr std::size_t live_capacity = 1028;
    static constexpr std::size_t session_event_capacity = 2048;
    static constexpr std::size_t notice_capacity = 1028;
    /// Operations each event stream remembers having delivered.
    static constexpr std::size_t seen_capacity = 1024;

    /// The sessions check received signatures on `verifiers`.
    SessionManager(store::SqliteStore store,
                   std::shared_ptr<platform::runtime::WorkerPool> verifiers);

    /// A stream of the events of every session, those already started included.
    SyncEventStream event_stream();

    /// Makes the session's channels, tells every event stream and returns what the session runs.
    /// `stop` ends the session at once; the streams call it when the session fell behind. Waits
    /// while a stream's notice queue is full.
    platform::runtime::Task<TopicLogSyncConfig> start_session(std::uint64_t session_id,
                                                              core::VerifyingKey node_id,
                                                              core::Topic topic, bool live_mode,
                                                              std::function<void()> stop);

    std::optional<SessionHandle> session_handle(std::uint64_t session_id) const;

    /// Lets the session's channels go, so that memory does not grow with the sessions held.
    void end_session(std::uint64_t session_id);

private:
    struct Session {
        core::Topic topic;
        core::VerifyingKey remote;
        SyncEventSender events;
        /// Held unread, so that the session's reports never fail for want of a reader while the
        /// streams take it in.
        platform::runtime::BroadcastReceiver<SyncEvent> first_receiver;
        SessionHandle live;
        std::function<void()> stop;
    };

    SessionRegistration registration(std::uint64_t session_id, const Session& session) const;

    std::vector<platform::runtime::QueueSender<SessionRegistration>> listeners_;
    store::SqliteStore store_;
    std::shared_ptr<platform::runtime::WorkerPool> verifiers_;
    std::map<std::uint64_t, Session> sessions_;
};

} // namespace corvane::sync
