#pragma once

#include "corvane/net/gossip/gossip_client.hpp"
#include "corvane/net/gossip/gossip_manager.hpp"
#include "platform/runtime/loop.hpp"

#include <memory>

namespace corvane::net {

/// The node's gossip manager on a thread of its own, and the client through which the node uses
/// it. Releasing it stops the manager, its sessions and the gossip layer.
struct GossipHandle {
    std::unique_ptr<platform::runtime::ActorSpawner> thread;
    platform::runtime::ActorRef<GossipManager> manager;
    GossipClient client;
};

/// Starts the gossip manager and waits for its start step, without a time limit.
platform::runtime::Task<platform::Result<GossipHandle, platform::runtime::SpawnError>>
spawn_gossip(GossipManagerArgs args);

} // namespace corvane::net
