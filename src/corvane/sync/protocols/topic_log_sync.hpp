#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "corvane/sync/protocols/live_item.hpp"
#include "corvane/sync/protocols/log_sync.hpp"
#include "corvane/sync/protocols/sync_channel.hpp"
#include "corvane/sync/protocols/topic_log_sync_error.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace corvane::sync {

struct TopicLogSyncConfig {
    /// New operations of the topic for the peer; without it the session ends after the initial
    /// sync.
    std::optional<platform::runtime::QueueReceiver<LiveItem>> live;
    store::SqliteStore store;
    SyncEventSender events;
    /// Check the signatures of the operations the peer sends in the initial sync.
    std::shared_ptr<platform::runtime::WorkerPool> verifiers;
    core::Topic topic;
    std::size_t seen_capacity = 1024;
    /// Long enough for a topic's whole history at the speed of a slow link; a peer that holds
    /// the initial sync open longer is dropped.
    platform::runtime::Duration initial_sync_timeout = std::chrono::minutes(10);
};

/// Syncs every log of one topic over the framed halves of one stream: the initial sync, then,
/// with a live channel, live mode until one side closes. It reports its progress on the event
/// channel and ends, unless the topic's logs could not be read, by finishing its sending half
/// and a final event.
struct TopicLogSync {
    static platform::runtime::Task<platform::Result<void, TopicLogSyncError>>
    run(TopicLogSyncConfig config, TopicLogSyncWriter& writer, TopicLogSyncReader& reader);
};

} // namespace corvane::sync
