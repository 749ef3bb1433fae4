#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/net/gossip/gossip_channels.hpp"

#include <set>
#include <vector>

namespace corvane::net {

/// A neighbour of a topic's sync overlay that came or went.
struct NeighbourChange {
    core::VerifyingKey node_id;
    bool up;
    bool operator==(const NeighbourChange&) const = default;
};

/// The neighbours of one sync overlay as its forwarding task saw them: it turns the topic events
/// of all overlays into the changes of this one, each node once, and after lost events it takes
/// up the overlay's current neighbours. No I/O.
class SyncOverlayView {
public:
    explicit SyncOverlayView(core::Topic overlay_id) : overlay_id_(overlay_id) {}

    /// The changes `event` makes; none for another overlay's event.
    std::vector<NeighbourChange> changes(const GossipTopicEvent& event);
    /// The changes that bring the view to `neighbours`.
    std::vector<NeighbourChange> repair(const std::set<core::VerifyingKey>& neighbours);

    const core::Topic& overlay_id() const { return overlay_id_; }

private:
    void change(const core::VerifyingKey& node_id, bool up, std::vector<NeighbourChange>& out);

    core::Topic overlay_id_;
    std::set<core::VerifyingKey> neighbours_;
};

} // namespace corvane::net
