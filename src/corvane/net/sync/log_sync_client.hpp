#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/net/sync/sync_handle.hpp"
#include "corvane/net/sync/sync_manager_messages.hpp"
#include "platform/runtime/rw_lock.hpp"

#include <optional>

namespace corvane::net {

/// How the node follows topics' sync. Cheap to copy; the copies share the manager's slot, which
/// the network start-up fills before it hands out any. Any thread, any task.
class LogSyncClient {
public:
    template <typename T> using Task = platform::runtime::Task<T>;

    /// Fills the manager's slot; the network start-up calls it once.
    Task<void> set_manager(SyncManagerMailbox manager) const;

    /// Follows the topic, or shares the node's hold on it when it is followed already; then
    /// `live_mode` of the first subscription stays.
    Task<platform::Result<SyncHandle, SyncHandleError>> subscribe(core::Topic topic,
                                                                  bool live_mode) const;

private:
    platform::runtime::RwLock<std::optional<SyncManagerMailbox>> manager_;
};

} // namespace corvane::net
