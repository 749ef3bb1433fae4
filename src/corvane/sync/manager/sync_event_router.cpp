#include "corvane/sync/manager/sync_event_router.hpp"

#include <fmt/format.h>

namespace corvane::sync {

SyncEventRouter::SyncEventRouter(std::size_t seen_capacity) : seen_(seen_capacity) {}

void SyncEventRouter::joined(const SyncSessionId& session) {
    sessions_.insert(session);
    forwarding_[session.topic].insert(session);
}

void SyncEventRouter::left(const SyncSessionId& session) {
    sessions_.erase(session);
    live_.erase(session);
    live_channel_closed(session);
}

void SyncEventRouter::live_channel_closed(const SyncSessionId& session) {
    auto group = forwarding_.find(session.topic);
    if (group == forwarding_.end())
        return;
    group->second.erase(session);
    if (group->second.empty())
        forwarding_.erase(group);
}

std::vector<Route> SyncEventRouter::event(const SyncSessionId& from, SyncEvent event) {
    if (!sessions_.contains(from))
        return {}; // stopped: what it still said was already reported lost
    if (std::holds_alternative<sync_event::LiveModeStarted>(event))
        live_.insert(from);
    auto* received = std::get_if<sync_event::OperationReceived>(&event);
    if (!received)
        return {route::Deliver{{from, std::move(event)}}};
    // Seen before, it was forwarded then; passing it on again would send it round between
    // sessions that already have it.
    if (!seen_.insert(received->operation.hash()))
        return {};
    std::vector<Route> routes;
    // What a session catches up on in its initial sync is the peer's whole history: far more
    // than the other sessions' live channels hold, and theirs to sync themselves. Only live
    // operations are passed on.
    auto group = live_.contains(from) ? forwarding_.find(from.topic) : forwarding_.end();
    if (group != forwarding_.end()) {
        for (const auto& to : group->second) {
            if (to != from)
                routes.emplace_back(route::Forward{to, received->operation.operation()});
        }
    }
    routes.emplace_back(route::Deliver{{from, std::move(event)}});
    return routes;
}

std::vector<Route> SyncEventRouter::live_channel_full(const SyncSessionId& session) {
    return stop(session, "session stopped: its live channel was full");
}

std::vector<Route> SyncEventRouter::lagged(const SyncSessionId& session, std::uint64_t missed) {
    return stop(session, fmt::format("session stopped: {} of its events were lost", missed));
}

std::vector<Route> SyncEventRouter::stop(const SyncSessionId& session, std::string reason) {
    if (!sessions_.contains(session))
        return {};
    left(session);
    return {route::Stop{session},
            route::Deliver{{session, sync_event::SyncFailed{std::move(reason)}}}};
}

} // namespace corvane::sync
