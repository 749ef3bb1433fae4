#pragma once

#include "corvane/sync/manager/sync_event_router.hpp"
#include "corvane/sync/manager/sync_session.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/ready_watch.hpp"
#include "platform/runtime/task_handle.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace corvane::sync {

/// The events of all the sync sessions of a topic as one stream, each received operation once;
/// on the way, every operation one session received goes on live to the others. One task polls
/// it, and moves it only while it polls.
///
/// It never waits for one session: an operation for a session whose live channel is full, or
/// events of a session it fell too far behind, end that session (its stop hook) and the
/// consumer gets a `SyncFailed` for it. It ends when its registration channel ends.
class SyncEventStream {
public:
    /// Events waiting for the poller across all sessions; past this, sessions' own channels
    /// hold what they emit.
    static constexpr std::size_t incoming_capacity = 64;

    SyncEventStream(platform::runtime::QueueReceiver<SessionRegistration> registrations,
                    std::size_t seen_capacity);

    /// The next item, or none once the registration channel has ended.
    platform::runtime::Task<std::optional<SyncStreamItem>> next();

private:
    struct EventsEnded {};
    struct EventsLagged {
        std::uint64_t missed;
    };
    /// What a session's event channel gave.
    struct Incoming {
        SyncSessionId session;
        std::variant<SyncEvent, EventsLagged, EventsEnded> what;
    };
    struct Session {
        platform::runtime::QueueSender<LiveItem> live;
        std::function<void()> stop;
        platform::runtime::TaskHandle reading;
    };

    SyncEventStream(platform::runtime::QueueReceiver<SessionRegistration> registrations,
                    std::size_t seen_capacity,
                    std::pair<platform::runtime::QueueSender<Incoming>,
                              platform::runtime::QueueReceiver<Incoming>>
                        incoming);

    static platform::runtime::Task<void>
    read_events(SyncSessionId session, platform::runtime::BroadcastReceiver<SyncEvent> events,
                platform::runtime::QueueSender<Incoming> out);

    void join(SessionRegistration registration, const platform::runtime::Executor& executor);
    void handle(Incoming incoming);
    void take(std::vector<Route> routes);
    void forward(route::Forward forward, std::vector<Route>& more);

    platform::runtime::QueueReceiver<SessionRegistration> registrations_;
    platform::runtime::QueueSender<Incoming> incoming_sender_;
    platform::runtime::QueueReceiver<Incoming> incoming_;
    /// Rung by both queues above, so that `next` waits on them without a wait on each.
    std::shared_ptr<platform::runtime::ReadyWatch> watch_ =
        std::make_shared<platform::runtime::ReadyWatch>();
    SyncEventRouter router_;
    std::map<SyncSessionId, Session> sessions_;
    std::deque<SyncStreamItem> ready_;
    bool ended_ = false;
};

} // namespace corvane::sync
