#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/net/gossip/gossip_client.hpp"
#include "corvane/net/sync/sync_manager_messages.hpp"
#include "platform/runtime/task.hpp"

namespace corvane::net {

/// Turns the neighbours of a topic's sync overlay into the sync manager's peers of the topic,
/// starting from `start`: each neighbour that comes becomes `NeighbourUp`, each that goes
/// `NeighbourDown`. Events of other overlays are passed over. After lost events it takes up the
/// overlay's neighbours afresh from `gossip`; it ends only with the gossip manager's event
/// channel, or when its owner aborts it.
platform::runtime::Task<void> forward_overlay_events(GossipNeighbours start, core::Topic overlay_id,
                                                     core::Topic topic, SyncManagerMailbox manager,
                                                     GossipClient gossip);

} // namespace corvane::net
