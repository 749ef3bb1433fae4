#pragma once

#include "corvane/net/sync/log_sync_client.hpp"
#include "corvane/net/sync/sync_manager.hpp"
#include "platform/runtime/loop.hpp"

#include <memory>

namespace corvane::net {

/// The node's sync manager on a thread of its own, and the client through which the node uses
/// it. Releasing it stops the manager, its topic managers and their sessions.
struct LogSyncHandle {
    std::unique_ptr<platform::runtime::ActorSpawner> thread;
    platform::runtime::ActorRef<SyncManager> manager;
    LogSyncClient client;
};

/// Starts the sync manager under the log-sync protocol and waits for its start step, without a
/// time limit.
platform::runtime::Task<platform::Result<LogSyncHandle, platform::runtime::SpawnError>>
spawn_log_sync(store::SqliteStore store, EndpointApi endpoint, GossipClient gossip,
               core::VerifyingKey node_id);

} // namespace corvane::net
