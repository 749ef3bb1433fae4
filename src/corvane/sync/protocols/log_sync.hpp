#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "corvane/sync/protocols/log_sync_error.hpp"
#include "corvane/sync/protocols/log_sync_side.hpp"
#include "corvane/sync/protocols/sync_channel.hpp"
#include "corvane/sync/protocols/sync_event.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <cstddef>
#include <cstdint>

namespace corvane::sync {

using SyncEventSender = platform::runtime::BroadcastSender<SyncEvent>;

struct LogSyncConfig {
    /// The logs to reconcile: each author with its log ids.
    store::TopicLogs logs;
    /// The log id every operation of these logs carries; an operation with another is refused.
    core::LogId log_id;
    std::size_t seen_capacity = 1024;
};

/// Runs the initial sync of logs over the framed halves of one stream, both directions at once:
/// it reads the peer's operations while it sends its own, so that two peers that each send
/// much never wait for each other's reading. Received operations go out as events, in the order
/// they were read.
struct LogSync {
    /// Operations read from the store at a time: the memory a send needs, however long the log.
    static constexpr std::uint32_t send_batch = 256;
    /// Received operations read ahead of their checks at most; the reading waits beyond them.
    static constexpr std::size_t read_ahead = 1024;
    /// Received operations checked side by side at most, so that the first of a long run goes
    /// out before the whole run is read.
    static constexpr std::size_t check_batch = 256;

    /// `verifiers` check the signatures of received operations; they must outlive the run.
    static platform::runtime::Task<platform::Result<LogSyncOutcome, LogSyncError>>
    run(LogSyncConfig config, store::SqliteStore& store, platform::runtime::WorkerPool& verifiers,
        const SyncEventSender& events, TopicLogSyncWriter& writer, TopicLogSyncReader& reader);
};

} // namespace corvane::sync
