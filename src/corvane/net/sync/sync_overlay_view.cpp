/*
 * Keeps a set of one overlay's neighbours and reports only what alters it, so a repeated up or
 * down yields nothing. Single events and whole snapshots go through the same helper, which updates
 * the set and appends the change together.
 */
#include "corvane/net/sync/sync_overlay_view.hpp"

namespace corvane::net {

namespace event = gossip_topic_event;

std::vector<NeighbourChange> SyncOverlayView::changes(const GossipTopicEvent& topic_event) {
    std::vector<NeighbourChange> out;
    if (const auto* joined = std::get_if<event::Joined>(&topic_event)) {
        if (joined->topic == overlay_id_) {
            // A join only adds: a known neighbour missing from its list stays.
            for (const auto& node_id : joined->neighbours)
                change(node_id, true, out);
        }
    } else if (const auto* up = std::get_if<event::NeighbourUp>(&topic_event)) {
        if (up->topic == overlay_id_)
            change(up->node_id, true, out);
    } else if (const auto* down = std::get_if<event::NeighbourDown>(&topic_event)) {
        if (down->topic == overlay_id_)
            change(down->node_id, false, out);
    }
    return out;
}

std::vector<NeighbourChange>
SyncOverlayView::repair(const std::set<core::VerifyingKey>& neighbours) {
    std::vector<NeighbourChange> out;
    // A copy, because change() erases from neighbours_ during the loop. With {A, B} held and {B,
    // C} given, A goes down, C comes up, and B yields nothing.
    const std::set<core::VerifyingKey> seen = neighbours_;
    for (const auto& node_id : seen) {
        if (!neighbours.contains(node_id))
            change(node_id, false, out);
    }
    for (const auto& node_id : neighbours)
        change(node_id, true, out);
    return out;
}

void SyncOverlayView::change(const core::VerifyingKey& node_id, bool up,
                             std::vector<NeighbourChange>& out) {
    const bool changed = up ? neighbours_.insert(node_id).second : neighbours_.erase(node_id) > 0;
    if (changed)
        out.push_back({node_id, up});
}

} // namespace corvane::net
