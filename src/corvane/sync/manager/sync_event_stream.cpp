/*
 * Merges the events of many sessions into the one sequence that `next` hands out. `join` starts a
 * reading task for each registered session; the tasks feed a shared queue, and `next` passes each
 * message through `handle` to the router, whose routes `take` carries out. Items for the consumer
 * gather in `ready_`, since one message may yield several or none. Routing happens only inside
 * `next`, so operations are forwarded between sessions only while somebody awaits it.
 */
#include "corvane/sync/manager/sync_event_stream.hpp"

#include <boost/asio/this_coro.hpp>

namespace corvane::sync {

using platform::runtime::Task;

SyncEventStream::SyncEventStream(
    platform::runtime::QueueReceiver<SessionRegistration> registrations, std::size_t seen_capacity)
    : SyncEventStream(std::move(registrations), seen_capacity,
                      platform::runtime::make_bounded_queue<Incoming>(incoming_capacity)) {}

SyncEventStream::SyncEventStream(
    platform::runtime::QueueReceiver<SessionRegistration> registrations, std::size_t seen_capacity,
    std::pair<platform::runtime::QueueSender<Incoming>, platform::runtime::QueueReceiver<Incoming>>
        incoming)
    : registrations_(std::move(registrations)), incoming_sender_(std::move(incoming.first)),
      incoming_(std::move(incoming.second)), router_(seen_capacity) {
    // Both queues report to one watch, so that the single wait in `next` wakes for either.
    registrations_.watch_with(watch_);
    incoming_.watch_with(watch_);
}

Task<std::optional<SyncStreamItem>> SyncEventStream::next() {
    for (;;) {
        // Nothing new is received while an item is left. A slow consumer thus lets the incoming
        // queue fill, which holds the reading tasks back.
        if (!ready_.empty()) {
            auto item = std::move(ready_.front());
            ready_.pop_front();
            co_return item;
        }
        if (ended_)
            co_return std::nullopt;
        // New sessions first, so that none misses an operation handed out after it started.
        co_await watch_->wait_until(
            [this] { return registrations_.readiness() || incoming_.readiness(); });
        if (registrations_.readiness()) {
            auto registration = co_await registrations_.receive();
            // Only the end of the registrations ends the stream: it keeps a sender of the incoming
            // queue itself, so that one does not close by running out of senders. Messages still
            // waiting there are not handled any more.
            if (!registration) {
                ended_ = true;
                sessions_.clear();
                continue;
            }
            join(*std::move(registration), co_await boost::asio::this_coro::executor);
        } else if (auto incoming = co_await incoming_.receive()) {
            handle(*std::move(incoming));
        }
    }
}

// Takes its arguments by value, so that the task owns them while it runs. It ends when the queue
// refuses a message, or after reporting a lag or the end of the events.
Task<void> SyncEventStream::read_events(SyncSessionId session,
                                        platform::runtime::BroadcastReceiver<SyncEvent> events,
                                        platform::runtime::QueueSender<Incoming> out) {
    for (;;) {
        auto event = co_await events.receive();
        if (event) {
            if (!co_await out.send({session, *std::move(event)}))
                co_return;
            continue;
        }
        // One lag is enough to stop reading: the router stops the session for it and would drop
        // its later events.
        if (const auto* lagged = event.error().get_if<platform::runtime::Lagged>()) {
            co_await out.send({session, EventsLagged{lagged->missed}});
        } else {
            co_await out.send({session, EventsEnded{}});
        }
        co_return;
    }
}

void SyncEventStream::join(SessionRegistration registration,
                           const platform::runtime::Executor& executor) {
    // The router ignores events of sessions it does not know, so it must hear of this one before
    // its first event is handled.
    router_.joined(registration.session);
    auto reading = platform::runtime::TaskHandle::spawn(
        executor,
        read_events(registration.session, std::move(registration.events), incoming_sender_));
    sessions_.insert_or_assign(
        registration.session,
        Session{std::move(registration.live), std::move(registration.stop), std::move(reading)});
}

void SyncEventStream::handle(Incoming incoming) {
    const auto& session = incoming.session;
    if (auto* event = std::get_if<SyncEvent>(&incoming.what)) {
        take(router_.event(session, std::move(*event)));
    } else if (const auto* lagged = std::get_if<EventsLagged>(&incoming.what)) {
        take(router_.lagged(session, lagged->missed));
    } else {
        // A session that ended by itself yields no item here; whatever it had to say came as
        // events before.
        router_.left(session);
        sessions_.erase(session);
    }
}

// Carrying out a route can create others, which wait for the next round. If session 1 received a
// new live operation and session 2's channel is full, the first round sends it to session 3 and
// delivers it, and the second stops session 2 and delivers its failure. The loop ends because only
// forwards add routes, and the added ones are never forwards.
void SyncEventStream::take(std::vector<Route> routes) {
    while (!routes.empty()) {
        std::vector<Route> more;
        for (auto& route : routes) {
            if (auto* forward = std::get_if<route::Forward>(&route)) {
                this->forward(std::move(*forward), more);
            } else if (auto* deliver = std::get_if<route::Deliver>(&route)) {
                ready_.push_back(std::move(deliver->item));
            } else {
                const auto& stopped = std::get<route::Stop>(route).session;
                if (auto found = sessions_.find(stopped); found != sessions_.end()) {
                    // Called before the erase, which destroys the callback along with the entry.
                    found->second.stop();
                    sessions_.erase(found);
                }
            }
        }
        routes = std::move(more);
    }
}

void SyncEventStream::forward(route::Forward forward, std::vector<Route>& more) {
    auto found = sessions_.find(forward.to);
    if (found == sessions_.end())
        return;
    auto& live = found->second.live;
    // Does not wait for room, so one slow session cannot hold up the others.
    if (live.try_send(live_item::Operation{std::move(forward.operation)}))
        return;
    // Closed is not full: a session without live input merely drops out of forwarding, and its own
    // events still reach the consumer. Only a full channel, which has just lost an operation,
    // stops the session.
    if (live.is_closed()) {
        router_.live_channel_closed(forward.to);
        return;
    }
    auto stopped = router_.live_channel_full(forward.to);
    more.insert(more.end(), std::make_move_iterator(stopped.begin()),
                std::make_move_iterator(stopped.end()));
}

} // namespace corvane::sync
