/*
 * Turns the gossip events of a topic's overlay into neighbour messages for the sync manager. The
 * loop keeps a view of the overlay, reports the changes each event makes to it and, when it has
 * lagged, fetches the neighbours anew. It ends when the event stream ends or gossip no longer
 * answers.
 */
#include "corvane/net/sync/sync_overlay_forwarding.hpp"

#include "corvane/net/sync/sync_overlay_view.hpp"

#include <vector>

namespace corvane::net {

namespace rt = platform::runtime;
namespace message = sync_manager_message;

namespace {

// `topic` is the followed topic, not the overlay's id, since the manager looks topics up by it.
void report(const std::vector<NeighbourChange>& changes, const core::Topic& topic,
            const SyncManagerMailbox& manager) {
    for (const auto& change : changes) {
        auto sent = change.up ? manager.send(message::NeighbourUp{change.node_id, topic})
                              : manager.send(message::NeighbourDown{change.node_id, topic});
        if (!sent)
            return; // the manager has ended; it aborts this task
    }
}

} // namespace

rt::Task<void> forward_overlay_events(GossipNeighbours start, core::Topic overlay_id,
                                      core::Topic topic, SyncManagerMailbox manager,
                                      GossipClient gossip) {
    SyncOverlayView view(overlay_id);
    auto events = std::move(start.events);
    report(view.repair(start.neighbours), topic, manager);
    for (;;) {
        auto event = co_await events.receive();
        if (event) {
            report(view.changes(*event), topic, manager);
            continue;
        }
        if (!event.error().get_if<rt::Lagged>())
            co_return;
        auto current = co_await gossip.neighbours(overlay_id);
        if (!current)
            co_return; // the gossip manager has ended, and with it the overlay's events
        // The receiver is replaced together with the neighbour list, so that events continue from
        // that list and not from the old backlog.
        events = std::move(current->events);
        report(view.repair(current->neighbours), topic, manager);
    }
}

} // namespace corvane::net
