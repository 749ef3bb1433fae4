#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/net/sync/sync_manager_messages.hpp"
#include "corvane/net/sync/sync_resync.hpp"
#include "corvane/node/processor/pipeline.hpp"
#include "corvane/node/streams/stream_event.hpp"
#include "corvane/node/streams/stream_item.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/ready_watch.hpp"
#include "platform/runtime/task.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace corvane::node::streams {

/// An operation a sync session brought in, as the pipeline returned it, with its source.
struct SyncedOperation {
    stream::ProcessedRecord record;
    Source source;
};

/// What the intake hands the run task: a synced operation or a sync event to deliver.
using SyncedItem = std::variant<SyncedOperation, StreamItem>;

/// The author and id of one log.
using LogKey = std::pair<core::VerifyingKey, core::LogId>;

/// What the intake has stored but could not hand to the run task at once, because the run task
/// (held up by a slow client) had no room: per log, the stretch of sequence numbers to deliver
/// from the store later, and the sync events still to deliver. The store is the buffer, so the
/// intake never waits for the client and the sync events are read as fast as they come.
///
/// Once a log has a stretch here, the log's later operations join it instead of passing it, so
/// each log is delivered in order. Shared by the intake and the run task.
class SyncBacklog {
public:
    /// Sync events kept at most; past it the oldest go, like the counters they carry.
    static constexpr std::size_t max_events = 1024;

    /// Sequence numbers from `lowest` to `highest`, both included, and the source of the last.
    struct Stretch {
        std::uint64_t lowest;
        std::uint64_t highest;
        Source source;
    };

    bool holds(const LogKey& log) const;
    void add(const LogKey& log, std::uint64_t seq_num, Source source);
    void add_event(StreamItem event);

    bool empty() const;
    std::optional<StreamItem> take_event();
    std::optional<std::pair<LogKey, Stretch>> take_stretch();

    /// Has `watch` rung whenever something is added, so that the run task waiting on its
    /// queues learns of what the intake could not queue.
    void watch_with(std::shared_ptr<platform::runtime::ReadyWatch> watch);

private:
    void added_locked() const;

    mutable std::mutex mutex_;
    std::shared_ptr<platform::runtime::ReadyWatch> watch_;
    std::map<LogKey, Stretch> stretches_;
    std::deque<StreamItem> events_;
};

/// Reads the topic's sync events as they come, keeps the sync accounting, and passes every
/// operation through the pipeline in the order of the events, with up to the pipeline's queue of
/// them under way at once, so that catching up is bound by the pipeline and not by one round
/// trip per operation. The results and events go to `synced` in the order of the events, or, when
/// it is full, to the backlog. Events it falls too far behind to read are lost to it; then `resync`
/// has the topic's sessions sync again, which brings the operations among them anew. Ends when the
/// topic's sync events end; `synced` then closes.
platform::runtime::Task<void> run_sync_intake(net::SyncEventReceiver events, net::SyncResync resync,
                                              Pipeline pipeline, core::Topic topic,
                                              platform::runtime::QueueSender<SyncedItem> synced,
                                              std::shared_ptr<SyncBacklog> backlog);

} // namespace corvane::node::streams
