/*
 * Brings up the gossip manager on a spawner thread of its own and hands back a client already
 * connected to it.
 */
#include "corvane/net/gossip/gossip_start.hpp"

namespace corvane::net {

platform::runtime::Task<platform::Result<GossipHandle, platform::runtime::SpawnError>>
spawn_gossip(GossipManagerArgs args) {
    auto thread = std::make_unique<platform::runtime::ActorSpawner>();
    // Built before the spawn, because args is moved into the manager there and could not be read
    // afterwards.
    GossipClient client(args.address_book, args.node_id, args.settings.max_message_size);
    auto manager = co_await platform::runtime::spawn<GossipManager>(
        *thread, platform::runtime::Parent::none(), std::move(args));
    if (!manager)
        co_return std::unexpected(manager.error());
    co_await client.set_manager(GossipManagerMailbox(*manager));
    co_return GossipHandle{std::move(thread), *std::move(manager), std::move(client)};
}

} // namespace corvane::net
