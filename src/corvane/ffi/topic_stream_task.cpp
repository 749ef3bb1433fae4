/*
 * Two coroutines carry a topic stream to its client. The first moves items from the engine stream
 * into a queue; the second drains that queue together with the queue of acknowledgement requests.
 * Client callbacks and acknowledgements both run inside the second loop, so they never overlap.
 * Closing is passed along through the queues: each coroutine stops once the other end it depends
 * on is gone.
 */
#include "corvane/ffi/topic_stream_task.hpp"

#include "corvane/ffi/errors_engine.hpp"
#include "corvane/ffi/processed_operation_engine.hpp"
#include "corvane/ffi/stream_event_engine.hpp"
#include "platform/runtime/ready_watch.hpp"

namespace corvane_ffi {
namespace {

namespace engine = corvane::node::streams;
using platform::Result;
using platform::runtime::Task;

/// Whether the delivery goes on after `item`: not when the client's call threw.
bool deliver(const Delivery& delivery, engine::StreamItem item) {
    const auto& callback = delivery.callback;
    auto deliver_case = [&](auto&& item_case) -> bool {
        using Case = std::decay_t<decltype(item_case)>;
        if constexpr (std::is_same_v<Case, engine::stream_item::Processed>) {
            auto source = facade_source(item_case.source);
            // The record, the acknowledgement handle and the message are moved out of the item, so
            // the facade object becomes their owner and the item must not be read for them
            // afterwards.
            auto processed = std::make_shared<ProcessedOperation>(
                std::make_unique<const ProcessedOperation::Engine>(ProcessedOperation::Engine{
                    std::move(item_case.record), std::move(item_case.acked),
                    std::move(item_case.message), item_case.topic}));
            return callback.on_operation(std::move(processed), std::move(source));
        } else if constexpr (std::is_same_v<Case, engine::stream_item::ProcessingFailed>) {
            return callback.on_error(processing_failed(item_case.failure));
        } else if constexpr (std::is_same_v<Case, engine::stream_item::ReplayFailed>) {
            return callback.on_error(
                stream_error(StreamError::Variant::ReplayFailed, item_case.error->message()));
        } else if constexpr (std::is_same_v<Case, engine::stream_item::DecodeFailed>) {
            return callback.on_error(decode_failed(item_case.error));
        } else if constexpr (std::is_same_v<Case, engine::stream_item::AckFailed>) {
            return callback.on_error(
                stream_error(StreamError::Variant::AckFailed, item_case.error->message()));
        } else {
            // The remaining cases are stream events. A new item case that cannot be turned into a
            // `StreamEvent` fails to compile here instead of being dropped unnoticed.
            return callback.on_event(facade_stream_event(engine::StreamEvent(item_case)));
        }
    };
    return std::visit(deliver_case, std::move(item));
}

/// The acknowledgement of the stored operation `hash`; a hash the store does not hold is
/// acknowledged as it stands, with nothing to move.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<void, engine::AckedStreamError>> acknowledge(const Delivery& delivery,
                                                         corvane::core::Hash hash) {
    auto store = delivery.store;
    auto stored = co_await store.on_pool([hash](corvane::store::StoreConnection& connection) {
        return connection.get_operation(hash);
    });
    // `stored` has two layers: the outcome of the query, and inside it an optional operation. Only
    // the outer one is an error, and `**stored` below needs both checks first.
    if (!stored)
        co_return std::unexpected(engine::acked_stream_error::StoreQuery{stored.error()});
    if (!*stored)
        co_return Result<void, engine::AckedStreamError>{};
    co_return co_await delivery.stream->acked().ack(**stored);
}

} // namespace

Task<void> take_stream_items(std::shared_ptr<engine::TopicStream> stream,
                             platform::runtime::QueueSender<engine::StreamItem> items) {
    while (auto item = co_await stream->next()) {
        // A failed send means the delivery task has dropped its receiver; the item in hand is
        // dropped with it.
        if (!co_await items.send(*std::move(item)))
            co_return;
    }
}

Task<void> run_topic_stream_task(Delivery delivery,
                                 platform::runtime::QueueReceiver<AckRequest> requests,
                                 platform::runtime::QueueReceiver<engine::StreamItem> items) {
    // Both queues signal the same watch, so a single wait covers whichever becomes ready first.
    auto watch = std::make_shared<platform::runtime::ReadyWatch>();
    requests.watch_with(watch);
    items.watch_with(watch);
    bool requests_open = true;
    bool items_open = true;
    while (requests_open || items_open) {
        // Each `continue` returns here, so requests are looked at again before every item. With
        // two requests and three items queued, both requests are answered, then one item is
        // delivered, then the requests are checked again.
        if (auto request = requests.try_receive()) {
            auto acked = co_await acknowledge(delivery, request->hash);
            // A caller that gave up has dropped its receiver; its answer goes with it.
            (void)std::move(request->reply).send(std::move(acked));
            continue;
        }
        if (auto item = items.try_receive()) {
            // The flag is read just before the client would be called. Either condition ends the
            // whole task, even while requests are still open.
            if (delivery.released->load() || !deliver(delivery, *std::move(item)))
                co_return;
            continue;
        }
        // Nothing is queued: wait for either without taking anything. A side found closed and
        // drained is left out from now on.
        co_await watch->wait_until([&] {
            // A closed and drained queue stays ready for good. Without the two flags the wait
            // would return at once each time and the loop would spin.
            return (requests_open && requests.readiness()) || (items_open && items.readiness());
        });
        // `readiness()` has three answers: empty while nothing has happened, true with something
        // to take, false when closed and drained. Only the last clears the flag.
        if (const auto request = requests.readiness(); request && !*request)
            requests_open = false;
        if (const auto item = items.readiness(); item && !*item)
            items_open = false;
    }
}

} // namespace corvane_ffi
