#pragma once

#include "corvane/core/operation.hpp"
#include "corvane/sync/manager/sync_session.hpp"
#include "corvane/sync/protocols/seen_hashes.hpp"
#include "corvane/sync/protocols/sync_event.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <variant>
#include <vector>

namespace corvane::sync {

/// What the topic's event stream does with an event, in order.
namespace route {
/// Put the operation on the session's live channel, if it has room now.
struct Forward {
    SyncSessionId to;
    core::Operation operation;
};
/// Hand the item to the stream's consumer.
struct Deliver {
    SyncStreamItem item;
};
/// End the session: something meant for it was lost.
struct Stop {
    SyncSessionId session;
};
} // namespace route
using Route = std::variant<route::Forward, route::Deliver, route::Stop>;

/// The routing of a topic's sync events without I/O: every operation one session received in
/// live mode goes to the live channels of the other sessions of its topic, and every operation
/// to the consumer, each once, however many sessions received it. A session that fell behind is
/// stopped and the consumer told, so that nothing is lost unseen: it syncs again later.
class SyncEventRouter {
public:
    explicit SyncEventRouter(std::size_t seen_capacity);

    void joined(const SyncSessionId& session);
    /// The session's event channel has ended; nothing more comes from it.
    void left(const SyncSessionId& session);

    std::vector<Route> event(const SyncSessionId& from, SyncEvent event);
    /// A forward found the session's live channel full.
    std::vector<Route> live_channel_full(const SyncSessionId& session);
    /// A forward found the session's live channel closed: it takes no more operations.
    void live_channel_closed(const SyncSessionId& session);
    /// The stream fell behind the session's event channel by `missed` events.
    std::vector<Route> lagged(const SyncSessionId& session, std::uint64_t missed);

private:
    std::vector<Route> stop(const SyncSessionId& session, std::string reason);

    std::map<core::Topic, std::set<SyncSessionId>> forwarding_; // by topic
    std::set<SyncSessionId> sessions_;
    std::set<SyncSessionId> live_; // past their initial sync
    SeenHashes seen_;
};

} // namespace corvane::sync
