/*
 * Runs a topic stream for a client with two background tasks. One takes items from the engine's
 * stream into a small queue; the other receives that queue together with the client's
 * acknowledgement requests. Publishing and pruning bypass both and go straight to the node's
 * forge, while an acknowledgement by hash travels to the delivery task and waits for its reply.
 * The client's object owns the task handles, so its lifetime bounds the delivery.
 */
#include "corvane/ffi/topic_stream.hpp"

#include "corvane/ffi/errors_engine.hpp"
#include "corvane/ffi/future_engine.hpp"
#include "corvane/ffi/topic_stream_task.hpp"
#include "corvane/ffi/values_engine.hpp"

#include <functional>

namespace corvane_ffi {
namespace {

namespace engine = corvane::node::streams;
using platform::runtime::Task;
using Published = Future<std::shared_ptr<Hash>, PublishError>;

/// Items the delivery has taken from the engine stream ahead of its client: one, so that the
/// engine stream's own bound still holds the stream back.
constexpr std::size_t taken_items_capacity = 1;

// Shared by the two ways `ack` can find the delivery ended: the request is not accepted, or it is
// accepted but never answered.
InternalFailure delivery_gone() {
    // Fixed text: callers rely on its start.
    return InternalFailure("internal task runs until whole type was dropped; this stream's "
                           "delivery ended, as it does after a callback that throws");
}

Published::Outcome
published(platform::Result<corvane::core::Hash, engine::StreamPublishError> hash) {
    if (!hash)
        return publish_error(hash.error());
    return facade_value(*hash);
}

} // namespace

std::shared_ptr<TopicStream> start_topic_stream(engine::TopicStream stream,
                                                corvane::node::Forge forge,
                                                corvane::store::SqliteStore store,
                                                std::shared_ptr<TopicStreamCallback> callback) {
    // Shared because both tasks and the returned object work on the same engine stream.
    auto shared = std::make_shared<engine::TopicStream>(std::move(stream));
    // With a capacity of 16, a seventeenth acknowledgement waits in `send` while sixteen are still
    // queued.
    auto [request_sender, request_receiver] =
        platform::runtime::make_bounded_queue<AckRequest>(ack_request_capacity);
    auto [item_sender, item_receiver] =
        platform::runtime::make_bounded_queue<engine::StreamItem>(taken_items_capacity);
    auto released = std::make_shared<std::atomic<bool>>(false);
    const auto executor = facade_runtime().executor();
    std::vector<platform::runtime::TaskHandle> delivery;
    // Each task takes its own end of the item queue, the receiver here and the sender in the next
    // spawn. Both handles must move on into the returned object, since dropping a handle cancels
    // its task.
    delivery.push_back(platform::runtime::TaskHandle::spawn(
        executor,
        run_topic_stream_task(Delivery{shared, std::move(store),
                                       TopicStreamCallbackProxy(std::move(callback)), released},
                              std::move(request_receiver), std::move(item_receiver))));
    delivery.push_back(platform::runtime::TaskHandle::spawn(
        executor, take_stream_items(shared, std::move(item_sender))));
    return std::make_shared<TopicStream>(std::make_unique<TopicStream::Engine>(TopicStream::Engine{
        shared, std::move(forge), std::move(request_sender), released, std::move(delivery)}));
}

TopicStream::TopicStream(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

// The flag is set before the members are destroyed, so the delivery sees the release even if its
// cancellation arrives later. `Engine` then drops its handles first, as its last declared member.
TopicStream::~TopicStream() {
    engine_->released->store(true);
}

Future<std::monostate, AckedError> TopicStream::ack(const Hash& message_id) {
    using Outcome = Future<std::monostate, AckedError>::Outcome;
    // The body gets what it needs as parameters, so that its frame keeps its own copies.
    return future_of<std::monostate, AckedError>(std::bind_front(
        [](std::shared_ptr<TopicStream> self, corvane::core::Hash hash) -> Task<Outcome> {
            // The `reply` end travels with the request and `answer` stays here, so each caller
            // gets its own result even when several acknowledgements are queued.
            auto [reply, answer] =
                platform::runtime::make_oneshot<platform::Result<void, engine::AckedStreamError>>();
            // While this waits, `self` keeps the object and therefore the delivery alive, so a
            // client's release takes effect only after the pending acknowledgement ends.
            if (!co_await self->engine_->ack_requests.send(AckRequest{hash, std::move(reply)}))
                co_return delivery_gone();
            auto acked = co_await answer.receive();
            if (!acked)
                co_return delivery_gone();
            // Two layers: the outer check asked whether an answer came at all, this one whether
            // the acknowledgement itself succeeded.
            if (!*acked)
                co_return acked_error(acked->error());
            co_return std::monostate{};
        },
        shared_from_this(), engine_value(message_id)));
}

// The bytes are copied before the call returns, because the view may end before the future's body
// reads them.
Published TopicStream::publish(platform::ByteView message) {
    return future_of<std::shared_ptr<Hash>, PublishError>(std::bind_front(
        [](std::shared_ptr<TopicStream> self, platform::Bytes message) -> Task<Published::Outcome> {
            co_return published(
                co_await self->engine_->forge.publish(*self->engine_->stream, std::move(message)));
        },
        shared_from_this(), platform::Bytes(message.begin(), message.end())));
}

// No message and an empty message stay distinct: `nullopt` leaves `copied` empty, while a view of
// zero bytes gives it an engaged `Bytes` of length 0.
Published TopicStream::prune(std::optional<platform::ByteView> message) {
    std::optional<platform::Bytes> copied;
    if (message)
        copied.emplace(message->begin(), message->end());
    return future_of<std::shared_ptr<Hash>, PublishError>(std::bind_front(
        [](std::shared_ptr<TopicStream> self,
           std::optional<platform::Bytes> message) -> Task<Published::Outcome> {
            co_return published(
                co_await self->engine_->forge.prune(*self->engine_->stream, std::move(message)));
        },
        shared_from_this(), std::move(copied)));
}

std::shared_ptr<Topic> TopicStream::topic() const {
    return facade_value(engine_->stream->topic());
}

} // namespace corvane_ffi
