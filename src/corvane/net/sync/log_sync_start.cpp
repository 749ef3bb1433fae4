/*
 * Brings up log sync in order: a thread, the manager actor on it, then a client whose slot is
 * filled before the handle is returned, so that holders of the handle can subscribe at once.
 */
#include "corvane/net/sync/log_sync_start.hpp"

#include "corvane/net/sync/log_sync_protocol.hpp"

namespace corvane::net {

platform::runtime::Task<platform::Result<LogSyncHandle, platform::runtime::SpawnError>>
spawn_log_sync(store::SqliteStore store, EndpointApi endpoint, GossipClient gossip,
               core::VerifyingKey node_id) {
    auto thread = std::make_unique<platform::runtime::ActorSpawner>();
    auto manager = co_await platform::runtime::spawn<SyncManager>(
        *thread, platform::runtime::Parent::none(),
        SyncManagerArgs{std::string(log_sync_protocol), std::move(store), std::move(endpoint),
                        std::move(gossip), node_id});
    if (!manager)
        co_return std::unexpected(manager.error());
    LogSyncClient client;
    // The mailbox is made from `*manager` here, before the return moves the reference out.
    co_await client.set_manager(SyncManagerMailbox(*manager));
    co_return LogSyncHandle{std::move(thread), *std::move(manager), std::move(client)};
}

} // namespace corvane::net
