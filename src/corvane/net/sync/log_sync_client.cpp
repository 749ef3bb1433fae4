/*
 * Passes subscriptions to the sync manager through a slot behind a read-write lock. `set_manager`
 * must have filled the slot before `subscribe` runs, which otherwise breaks the invariant instead
 * of returning an error.
 */
#include "corvane/net/sync/log_sync_client.hpp"

#include "platform/base/invariant.hpp"

namespace corvane::net {

auto LogSyncClient::set_manager(SyncManagerMailbox manager) const -> Task<void> {
    auto slot = co_await manager_.write();
    slot->emplace(std::move(manager));
}

auto LogSyncClient::subscribe(core::Topic topic, bool live_mode) const
    -> Task<platform::Result<SyncHandle, SyncHandleError>> {
    auto slot = co_await manager_.read();
    if (!slot->has_value())
        platform::invariant_broken("actor spawned in builder");
    // Refers into the slot; the read guard lives on across the call below.
    const auto& manager = **slot;
    auto topic_sync = co_await manager.call(sync_manager_message::Subscribe{topic, live_mode, {}});
    if (!topic_sync)
        co_return std::unexpected(sync_handle_error::Rpc{topic_sync.error()});
    co_return SyncHandle(manager, *std::move(topic_sync), topic);
}

} // namespace corvane::net
