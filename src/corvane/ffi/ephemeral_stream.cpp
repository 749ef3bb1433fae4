/*
 * Links a topic's ephemeral messages to a client in both directions. Receiving runs in a detached
 * task that shares the engine's stream and wraps each message for the callback; sending goes
 * through `publish`, whose future holds this object until its body has finished. The two sides
 * share only the engine's stream, so neither needs the other to stay alive.
 */
#include "corvane/ffi/ephemeral_stream.hpp"

#include "corvane/ffi/detached_task.hpp"
#include "corvane/ffi/ephemeral_stream_engine.hpp"
#include "corvane/ffi/errors_engine.hpp"
#include "corvane/ffi/future_engine.hpp"
#include "corvane/ffi/values_engine.hpp"

#include <functional>

namespace corvane_ffi {
namespace {

using Engine = corvane::node::streams::EphemeralStream;

platform::runtime::Task<void> run_ephemeral_stream_task(std::shared_ptr<Engine> stream,
                                                        EphemeralStreamCallbackProxy callback) {
    // An empty result from `next` ends the loop, and with it the task's hold on the stream and the
    // callback.
    while (auto received = co_await stream->next()) {
        auto message =
            std::make_shared<EphemeralMessage>(std::make_unique<const EphemeralMessage::Engine>(
                EphemeralMessage::Engine{*std::move(received)}));
        // False means that the client threw; returning here drops its callback, and no further
        // message is taken.
        if (!callback.on_message(std::move(message)))
            co_return;
    }
}

} // namespace

void start_ephemeral_stream_task(std::shared_ptr<Engine> stream,
                                 std::shared_ptr<EphemeralStreamCallback> callback) {
    spawn_detached(run_ephemeral_stream_task(std::move(stream),
                                             EphemeralStreamCallbackProxy(std::move(callback))));
}

EphemeralStream::EphemeralStream(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

EphemeralStream::~EphemeralStream() = default;

// The message is copied before this call returns, so the caller may release its buffer without
// waiting for the future.
Future<std::monostate, EphemeralPublishError> EphemeralStream::publish(platform::ByteView message) {
    using Outcome = Future<std::monostate, EphemeralPublishError>::Outcome;
    // The body gets what it needs as parameters, so that its frame keeps its own copies.
    return future_of<std::monostate, EphemeralPublishError>(std::bind_front(
        [](std::shared_ptr<EphemeralStream> self,
           platform::Bytes body) -> platform::runtime::Task<Outcome> {
            auto published = co_await self->engine_->stream->publish(std::move(body));
            if (!published)
                co_return ephemeral_publish_error(published.error());
            co_return std::monostate{};
        },
        shared_from_this(), platform::Bytes(message.begin(), message.end())));
}

std::shared_ptr<Topic> EphemeralStream::topic() const {
    return facade_value(engine_->stream->topic());
}

} // namespace corvane_ffi
