/*
 * Opens a topic stream by wiring two tasks together with queues, and gives the client the handle
 * to both ends. Sync events go to the intake task, whose results reach the run task through the
 * synced queue or the backlog; the run task fills the delivery queue that next() reads. Operations
 * made by this node enter through hand_off() on a queue of their own.
 */
#include "corvane/node/streams/topic_stream.hpp"

#include "corvane/node/streams/stream_run.hpp"
#include "corvane/node/streams/sync_intake.hpp"

#include <boost/asio/this_coro.hpp>

namespace corvane::node::streams {

namespace rt = platform::runtime;
using platform::Result;
using rt::Task;

Task<Result<TopicStream, std::string>> TopicStream::open(StreamFrom from, net::SyncHandle sync,
                                                         store::SqliteStore store,
                                                         Pipeline pipeline, core::Topic topic,
                                                         bool auto_ack,
                                                         std::shared_ptr<StreamTasks> tasks) {
    AckedStream acked(topic, store);
    // Subscribing comes before the plan is prepared, so that sync events arriving during the
    // preparation belong to this subscription.
    auto events = co_await sync.events();
    if (!events)
        co_return std::unexpected(events.error().message());
    auto [delivery, deliveries] = rt::make_bounded_queue<StreamItem>(delivery_capacity);
    auto [local, local_receiver] = rt::make_bounded_queue<LocalOperation>(local_operation_capacity);
    auto [imports, import_receiver] = rt::make_bounded_queue<ImportRequest>(import_capacity);
    auto plan = co_await acked.prepare(std::move(from));
    if (!plan)
        co_return std::unexpected(plan.error().message()); // the queues close as they go

    const auto executor = co_await boost::asio::this_coro::executor;
    auto [synced, synced_receiver] = rt::make_bounded_queue<SyncedItem>(synced_capacity);
    auto backlog = std::make_shared<SyncBacklog>();
    // Both steps that can fail are behind us, so an error never leaves a task running. The
    // pipeline is copied here because the run task takes the original next, and resync() is called
    // while `sync` has not yet been moved into the handle.
    tasks->spawn(executor, run_sync_intake(*std::move(events), sync.resync(), pipeline, topic,
                                           std::move(synced), backlog));
    // `acked` is copied because the handle takes the original below; the backlog is shared with
    // the intake started above.
    auto run = std::make_unique<StreamRun>(
        StreamRun::State{acked, std::move(store), std::move(delivery), std::move(pipeline),
                         std::move(synced_receiver), std::move(backlog), std::move(local_receiver),
                         std::move(import_receiver), topic, *std::move(plan), auto_ack});
    tasks->spawn(executor, StreamRun::run(std::move(run)));
    co_return TopicStream(topic, std::move(sync), std::move(acked), std::move(local),
                          std::move(imports), std::move(deliveries));
}

Task<Result<rt::OneshotReceiver<stream::ProcessedRecord>, StreamPublishError>>
TopicStream::hand_off(core::Operation operation, std::optional<platform::Bytes> message) const {
    auto [reply, answer] = rt::make_oneshot<stream::ProcessedRecord>();
    // The coroutine holds its own sender while it waits for room in the queue. The handle itself
    // must still outlive the call, since `sync_` is used after the wait.
    auto local = local_;
    // The run task gets the operation before the sessions do. If its queue is closed, nothing is
    // published.
    if (auto queued =
            co_await local.send(LocalOperation{operation, std::move(message), std::move(reply)});
        !queued) {
        co_return std::unexpected(stream_publish_error::PipelineSendFailed{"channel closed"});
    }
    // A failure here does not take the operation back from the run task; the caller merely gets no
    // receiver for the processed record.
    if (auto published = sync_.publish(std::move(operation)); !published)
        co_return std::unexpected(stream_publish_error::LogSyncFailed{published.error().message()});
    co_return std::move(answer);
}

Task<std::optional<StreamItem>> TopicStream::next() {
    co_return co_await deliveries_.receive();
}

} // namespace corvane::node::streams
