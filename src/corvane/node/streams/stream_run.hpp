#pragma once

#include "corvane/node/processor/pipeline.hpp"
#include "corvane/node/streams/acked_stream.hpp"
#include "corvane/node/streams/external_stream.hpp"
#include "corvane/node/streams/replay_plan.hpp"
#include "corvane/node/streams/stream_item.hpp"
#include "corvane/node/streams/sync_intake.hpp"
#include "corvane/node/streams/topic_stream.hpp"
#include "platform/crypto/seeded_random.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/ready_watch.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/task_handle.hpp"

#include <memory>
#include <set>
#include <vector>

namespace corvane::node::streams {

/// A topic stream's run task: it replays what the cursor has not acknowledged, then serves the
/// node's own operations, the synced operations the intake passes on, import requests and the
/// imports under way, one source at a time, each operation through the pipeline, acknowledging
/// as the policy says, onto the delivery queue. It ends when the intake has ended and all it
/// stored is delivered.
///
/// Operations that come together, a piece of a stored log or what the intake has queued, pass
/// the pipeline together and share one acknowledgement, which is written before the first of
/// them is delivered: each is still acknowledged before its delivery, and a round trip to the
/// pipeline and a store transaction are paid once for the piece, not once for each.
class StreamRun {
public:
    struct State {
        AckedStream acked;
        store::SqliteStore store;
        platform::runtime::QueueSender<StreamItem> delivery;
        Pipeline pipeline;
        platform::runtime::QueueReceiver<SyncedItem> synced;
        std::shared_ptr<SyncBacklog> backlog;
        platform::runtime::QueueReceiver<LocalOperation> local;
        platform::runtime::QueueReceiver<ImportRequest> imports;
        core::Topic topic;
        ReplayPlan plan;
        bool auto_ack;
    };

    static platform::runtime::Task<void> run(std::unique_ptr<StreamRun> self);

    explicit StreamRun(State state);

private:
    using ExternalQueue = std::pair<platform::runtime::QueueSender<ExternalItem>,
                                    platform::runtime::QueueReceiver<ExternalItem>>;
    StreamRun(State state, ExternalQueue external);

    enum class SourceKind { Synced, Local, Imports, External };

    platform::runtime::Task<platform::Result<void, ReplayError>> replay();
    platform::runtime::Task<void> live();
    platform::runtime::Task<SourceKind> next_ready();
    /// A source that holds something now, trying them in cyclic order from one drawn at random.
    std::optional<SourceKind> queued_now();
    bool queued(SourceKind kind) const;

    platform::runtime::Task<void> serve_synced();
    platform::runtime::Task<void> serve_local(LocalOperation local);
    void serve_import(ImportRequest request);
    platform::runtime::Task<void> serve_external(ExternalItem item);
    /// Delivers a stored stretch of one log that the intake could not pass on at once.
    platform::runtime::Task<void> serve_stretch(LogKey log, SyncBacklog::Stretch stretch);

    /// A record the pipeline returned, with where its operation came from.
    struct Returned {
        stream::ProcessedRecord record;
        Source source;
    };
    /// What the client gets of a returned record, and whether the record is to be acknowledged
    /// before it is delivered. A record with nothing to deliver stays in `returned`.
    struct Examined {
        std::optional<StreamItem> item;
        bool acknowledge;
    };

    /// Runs `operations`, all from `source`, through the pipeline together and settles them;
    /// false when the delivery queue was found closed.
    platform::runtime::Task<bool> process(std::vector<core::Operation> operations, Source source);
    /// Examines each record, acknowledges in one store transaction every one that is to be, and
    /// then delivers them in order; false when the delivery queue was found closed.
    platform::runtime::Task<bool> settle(std::vector<Returned> returned);
    /// A failure, nothing (an operation without body, which is only acknowledged), or the
    /// decoded message.
    Examined examine(Returned& returned) const;
    /// Whether an acknowledgement may be written now: not once nobody receives any longer, and
    /// not for a log whose replay did not finish.
    bool may_acknowledge(const core::Operation& operation) const;
    /// Acknowledges unless nobody receives any longer or the log's replay did not finish;
    /// the error as the item to deliver instead.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<std::optional<StreamItem>>
    acknowledge(const stream::ProcessedRecord& record);
    /// False when the delivery queue is closed.
    platform::runtime::Task<bool> deliver(StreamItem item);

    State state_;
    /// Logs whose replay failed before its end: acknowledging them would move their cursor past
    /// what was not replayed, which a later opening from the frontier then never offers.
    std::set<LogKey> unreplayed_;
    std::uint64_t import_sessions_ = 0;
    platform::runtime::QueueSender<ExternalItem> external_sender_;
    platform::runtime::QueueReceiver<ExternalItem> external_;
    std::vector<platform::runtime::TaskHandle> imports_under_way_;
    bool synced_ended_ = false;
    /// Rung by every source's queue, so that the run task waits on them all without a wait on
    /// each.
    std::shared_ptr<platform::runtime::ReadyWatch> watch_;
    platform::crypto::SeededRandom random_;
    /// The run task's loop, where imports are forwarded too.
    platform::runtime::Executor executor_;
};

} // namespace corvane::node::streams
