#pragma once

#include "corvane/ffi/callbacks.hpp"
#include "corvane/ffi/ephemeral_stream.hpp"
#include "corvane/ffi/future.hpp"
#include "corvane/ffi/identifier.hpp"
#include "corvane/ffi/node_errors.hpp"
#include "corvane/ffi/relay_url.hpp"
#include "corvane/ffi/stream_from.hpp"
#include "corvane/ffi/topic_stream.hpp"
#include "corvane/ffi/verifying_key.hpp"

#include <memory>
#include <variant>

namespace corvane_ffi {

/// A running node. It runs as long as a reference to it is held; nothing stops it before.
class Node : public std::enable_shared_from_this<Node> {
public:
    /// A node with every default: a fresh identity and a database in memory.
    static Future<std::shared_ptr<Node>, SpawnError> spawn();

    /// The engine's started node; made only by the facade's starts.
    struct Engine;
    explicit Node(std::unique_ptr<Engine> engine);
    ~Node();
    const Engine& engine() const { return *engine_; }

    /// The node id: the public key of the node's signing key.
    std::shared_ptr<VerifyingKey> id() const;
    std::shared_ptr<NetworkId> network_id() const;
    /// Enters a node reached through `relay_url` into the address book; nothing connects to it
    /// here. Addresses that name another node are skipped, which is no failure.
    Future<std::monostate, NetworkError> insert_bootstrap(const VerifyingKey& node_id,
                                                          const RelayUrl& relay_url);
    /// `stream_from` with `Frontier`: what the stream's stored cursor has not acknowledged.
    Future<std::shared_ptr<TopicStream>, CreateStreamError>
    stream(const Topic& topic, std::shared_ptr<TopicStreamCallback> callback);
    /// Opens the topic's stream and starts delivering it to `callback`: the stored operations
    /// that `from` has not acknowledged, then every new one, one call at a time on the facade's
    /// thread, until the returned stream is released.
    Future<std::shared_ptr<TopicStream>, CreateStreamError>
    stream_from(const Topic& topic, StreamFrom from, std::shared_ptr<TopicStreamCallback> callback);
    /// Joins the topic's overlay for ephemeral messages. `on_message` receives the other nodes'
    /// messages from then on, never this node's own, until the overlay stops delivering; the
    /// returned stream publishes.
    Future<std::shared_ptr<EphemeralStream>, CreateStreamError>
    ephemeral_stream(const Topic& topic, std::shared_ptr<EphemeralStreamCallback> on_message);

private:
    std::unique_ptr<Engine> engine_;
};

} // namespace corvane_ffi
