/*
 * Starts nodes and opens their streams by wrapping the engine's coroutines in facade futures. Each
 * asynchronous method converts or copies its arguments at once, on the caller's thread, and binds
 * them to a body that first runs when the future is polled. That body holds a reference to the
 * node, awaits the engine, and returns either a facade object or a converted error.
 */
#include "corvane/ffi/node.hpp"

#include "corvane/ffi/ephemeral_stream_engine.hpp"
#include "corvane/ffi/errors_engine.hpp"
#include "corvane/ffi/future_engine.hpp"
#include "corvane/ffi/internal_failure.hpp"
#include "corvane/ffi/node_engine.hpp"
#include "corvane/ffi/topic_stream_engine.hpp"
#include "corvane/ffi/values_engine.hpp"

#include <functional>

namespace corvane_ffi {
namespace {

// Maps the facade's three starting points to the engine's. `Start` and `Frontier` carry no data;
// only `Cursor` needs a check, as its pointer may be null. It runs inside the stream's body, so
// the cursor is looked at then and not when `stream_from` is called.
corvane::node::streams::StreamFrom engine_start(const StreamFrom& from) {
    namespace engine = corvane::node::streams::stream_from;
    if (std::holds_alternative<StreamFrom::Start>(from.value))
        return engine::Start{};
    if (std::holds_alternative<StreamFrom::Frontier>(from.value))
        return engine::Frontier{};
    const auto& cursor = std::get<StreamFrom::Cursor>(from.value).cursor;
    if (!cursor)
        throw InternalFailure("a stream was asked to start from a cursor that is not there");
    return engine::Cursor{cursor->engine().cursor};
}

// Must be called from within a body: `future_of` catches the exception there and makes it the
// call's outcome, whereas outside it would reach the caller as a throw.
template <typename Callback> void require(const std::shared_ptr<Callback>& callback) {
    if (!callback)
        throw InternalFailure("a stream was opened without a callback object");
}

} // namespace

Future<std::shared_ptr<Node>, SpawnError>::Outcome
started(platform::Result<corvane::node::Node, corvane::node::NodeStartError> start) {
    if (!start)
        return spawn_error(start.error());
    // `std::make_shared` matters here: the asynchronous methods call `shared_from_this`, which
    // throws `std::bad_weak_ptr` on a node that no `shared_ptr` owns.
    return std::make_shared<Node>(std::make_unique<Node::Engine>(*std::move(start)));
}

Future<std::shared_ptr<Node>, SpawnError> Node::spawn() {
    using Outcome = Future<std::shared_ptr<Node>, SpawnError>::Outcome;
    return future_of<std::shared_ptr<Node>, SpawnError>([]() -> platform::runtime::Task<Outcome> {
        co_return started(co_await corvane::node::Node::spawn());
    });
}

Node::Node(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}

Node::~Node() = default;

std::shared_ptr<VerifyingKey> Node::id() const {
    return *VerifyingKey::from_bytes(engine_->node.id().as_bytes());
}

std::shared_ptr<NetworkId> Node::network_id() const {
    return *NetworkId::from_bytes(engine_->node.network_id().as_bytes());
}

Future<std::monostate, NetworkError> Node::insert_bootstrap(const VerifyingKey& node_id,
                                                            const RelayUrl& relay_url) {
    using Outcome = Future<std::monostate, NetworkError>::Outcome;
    // Converted before the future is made, so the caller's `node_id` and `relay_url` need not
    // outlive this call.
    auto id = engine_value(node_id);
    // The body gets what it needs as parameters, so that its frame keeps its own copies.
    return future_of<std::monostate, NetworkError>(std::bind_front(
        [](std::shared_ptr<Node> self, corvane::core::VerifyingKey id,
           std::string url) -> platform::runtime::Task<Outcome> {
            // `self` keeps the node alive across the await, even if the client releases its last
            // reference meanwhile.
            auto inserted = co_await self->engine_->node.insert_bootstrap(id, url);
            if (!inserted)
                co_return network_error(inserted.error());
            // Success has no value to give, so `monostate` stands for it.
            co_return std::monostate{};
        },
        shared_from_this(), id, relay_url.to_str()));
}

Future<std::shared_ptr<TopicStream>, CreateStreamError>
Node::stream(const Topic& topic, std::shared_ptr<TopicStreamCallback> callback) {
    return stream_from(topic, StreamFrom{StreamFrom::Frontier{}}, std::move(callback));
}

Future<std::shared_ptr<TopicStream>, CreateStreamError>
Node::stream_from(const Topic& topic, StreamFrom from,
                  std::shared_ptr<TopicStreamCallback> callback) {
    using Outcome = Future<std::shared_ptr<TopicStream>, CreateStreamError>::Outcome;
    // Arguments the facade cannot use fail inside the body, so that they end the call with an
    // internal failure as its outcome.
    return future_of<std::shared_ptr<TopicStream>, CreateStreamError>(std::bind_front(
        [](std::shared_ptr<Node> self, corvane::core::Topic topic, StreamFrom from,
           std::shared_ptr<TopicStreamCallback> callback) -> platform::runtime::Task<Outcome> {
            // Checked before the engine is asked, so that a null callback opens no stream. A null
            // cursor is caught in time too, because `engine_start` is evaluated as an argument of
            // the engine call.
            require(callback);
            auto opened = co_await self->engine_->node.stream_from(topic, engine_start(from));
            if (!opened)
                co_return create_stream_error(opened.error());
            // A reference into the node that `self` owns, so it stays valid until this body ends.
            const auto& node = self->engine_->node;
            co_return start_topic_stream(*std::move(opened), node.forge(), node.store(),
                                         std::move(callback));
        },
        shared_from_this(), engine_value(topic), std::move(from), std::move(callback)));
}

Future<std::shared_ptr<EphemeralStream>, CreateStreamError>
Node::ephemeral_stream(const Topic& topic, std::shared_ptr<EphemeralStreamCallback> on_message) {
    using Outcome = Future<std::shared_ptr<EphemeralStream>, CreateStreamError>::Outcome;
    return future_of<std::shared_ptr<EphemeralStream>, CreateStreamError>(std::bind_front(
        [](std::shared_ptr<Node> self, corvane::core::Topic topic,
           std::shared_ptr<EphemeralStreamCallback> on_message)
            -> platform::runtime::Task<Outcome> {
            // As in `stream_from`, a null callback ends the call before the overlay is joined.
            require(on_message);
            auto opened = co_await self->engine_->node.ephemeral_stream(topic);
            if (!opened)
                co_return create_stream_error(opened.error());
            // Moved into a `shared_ptr` because two parties use the one engine stream: the task
            // that delivers messages to `on_message` and the object returned for publishing.
            auto stream =
                std::make_shared<corvane::node::streams::EphemeralStream>(*std::move(opened));
            start_ephemeral_stream_task(stream, std::move(on_message));
            co_return std::make_shared<EphemeralStream>(
                std::make_unique<EphemeralStream::Engine>(EphemeralStream::Engine{stream}));
        },
        shared_from_this(), engine_value(topic), std::move(on_message)));
}

} // namespace corvane_ffi
