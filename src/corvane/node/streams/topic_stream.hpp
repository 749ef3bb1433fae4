#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/net/sync/sync_handle.hpp"
#include "corvane/node/processor/pipeline.hpp"
#include "corvane/node/streams/acked_stream.hpp"
#include "corvane/node/streams/external_stream.hpp"
#include "corvane/node/streams/stream_from.hpp"
#include "corvane/node/streams/stream_item.hpp"
#include "corvane/node/streams/stream_publish_error.hpp"
#include "corvane/node/streams/stream_tasks.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/base/bytes.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <optional>
#include <string>

namespace corvane::node::streams {

/// An operation this node made on the topic, on its way to the stream's run task: the client's
/// message (none for a prune without one) and where the processed record goes back.
struct LocalOperation {
    core::Operation operation;
    std::optional<platform::Bytes> message;
    platform::runtime::OneshotSender<stream::ProcessedRecord> reply;
};

/// One opened topic stream: every operation of the topic for its client, the stored ones its
/// cursor has not acknowledged first, then what sync sessions, this node and imports bring, each
/// through the node's pipeline. The handle has two sides. The publishing side hands the node's
/// own operations to the stream and to the topic's sync; the receiving side takes what the
/// stream delivers and acknowledges.
///
/// The stream's tasks run on the loop that opened it, and outlive the handle: they go on
/// storing what the topic's sessions bring until the topic's sync ends. Once the receiving side
/// is gone they acknowledge nothing more, so no cursor moves past what nobody received.
/// The handle may be used from one task at a time for receiving and from any task for
/// publishing.
class TopicStream {
public:
    /// What the run task may deliver ahead of the client; then it waits.
    static constexpr std::size_t delivery_capacity = 16;
    /// The node's own operations waiting for the run task.
    static constexpr std::size_t local_operation_capacity = 128;
    static constexpr std::size_t import_capacity = 16;
    /// Synced operations back from the pipeline, waiting for the run task; beyond them they are
    /// noted in the backlog and read back from the store, which costs a second pass through the
    /// pipeline. Room for a few of the run task's batches, so that the run task, while it
    /// acknowledges one batch, does not send the ones after it that way.
    static constexpr std::size_t synced_capacity = 1024;

    /// Subscribes to the topic's sync events, chooses the cursor that `from` names, and starts
    /// the stream's tasks into `tasks`. A failure leaves no task behind and is the text of its
    /// cause.
    static platform::runtime::Task<platform::Result<TopicStream, std::string>>
    open(StreamFrom from, net::SyncHandle sync, store::SqliteStore store, Pipeline pipeline,
         core::Topic topic, bool auto_ack, std::shared_ptr<StreamTasks> tasks);

    const core::Topic& topic() const { return topic_; }

    // The publishing side.

    /// Hands `operation`, which the node has stored, to the run task and then to the topic's
    /// live sessions; the run task answers on the receiver with the processed record.
    platform::runtime::Task<platform::Result<
        platform::runtime::OneshotReceiver<stream::ProcessedRecord>, StreamPublishError>>
    hand_off(core::Operation operation, std::optional<platform::Bytes> message) const;
    /// Takes import requests; nothing in the node makes them.
    const platform::runtime::QueueSender<ImportRequest>& imports() const { return imports_; }

    // The receiving side.

    /// What the stream delivers next; none once its run task has ended.
    platform::runtime::Task<std::optional<StreamItem>> next();
    /// Acknowledges `operation` on the stream's cursor.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    platform::runtime::Task<platform::Result<void, AckedStreamError>>
    ack(const core::Operation& operation) const {
        return acked_.ack(operation);
    }
    const AckedStream& acked() const { return acked_; }

private:
    TopicStream(core::Topic topic, net::SyncHandle sync, AckedStream acked,
                platform::runtime::QueueSender<LocalOperation> local,
                platform::runtime::QueueSender<ImportRequest> imports,
                platform::runtime::QueueReceiver<StreamItem> deliveries)
        : topic_(topic), sync_(std::move(sync)), acked_(std::move(acked)), local_(std::move(local)),
          imports_(std::move(imports)), deliveries_(std::move(deliveries)) {}

    core::Topic topic_;
    net::SyncHandle sync_;
    AckedStream acked_;
    platform::runtime::QueueSender<LocalOperation> local_;
    platform::runtime::QueueSender<ImportRequest> imports_;
    platform::runtime::QueueReceiver<StreamItem> deliveries_;
};

} // namespace corvane::node::streams
