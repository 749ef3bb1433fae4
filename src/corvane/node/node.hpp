#pragma once

#include "corvane/core/signing_key.hpp"
#include "corvane/node/ack_policy.hpp"
#include "corvane/node/forge.hpp"
#include "corvane/node/network.hpp"
#include "corvane/node/node_errors.hpp"
#include "corvane/node/processor/pipeline.hpp"
#include "corvane/node/streams/ephemeral_stream.hpp"
#include "corvane/node/streams/stream_tasks.hpp"
#include "corvane/node/streams/topic_stream.hpp"
#include "corvane/store/errors.hpp"
#include "corvane/store/sqlite_store.hpp"

#include <string>

namespace corvane::node {

namespace node_start_error {
struct Store {
    static constexpr std::string_view name = "Store";
    static constexpr std::string_view text = "{}";
    store::SqliteError inner;
};
struct Network {
    static constexpr std::string_view name = "Network";
    static constexpr std::string_view text = "{}";
    NetworkError inner;
};
} // namespace node_start_error

/// Why a node did not start: its store did not open, or its network did not start. Shows the
/// inner error's text alone.
class NodeStartError
    : public platform::ErrorOf<node_start_error::Store, node_start_error::Network> {
    using ErrorOf::ErrorOf;
};

/// The settings of a running node, as its builder held them at the start.
struct NodeConfig {
    AckPolicy ack_policy = AckPolicy::Automatic;
    NetworkConfig network;
};

/// A running node: its identity, its store, the forge that writes its operations, the pipeline
/// that processes every operation its streams deliver, and its network actors. It runs until it
/// is released; nothing stops it before.
class Node {
public:
    /// A node with every default: a fresh identity and a database in memory.
    static platform::runtime::Task<platform::Result<Node, NodeStartError>> spawn();

    /// Starts the network over what the node's start has made, and makes the node of it all. A
    /// failure releases everything it was given, the pipeline's thread with it.
    static platform::runtime::Task<platform::Result<Node, NetworkError>>
    start(NodeConfig config, Forge forge, Pipeline pipeline, store::SqliteStore store);

    /// Enters a node reached through `relay_url` into the running node's address book, as the
    /// start enters the configured ones: addresses that name another node are skipped, which is
    /// no failure.
    platform::runtime::Task<platform::Result<void, NetworkError>>
    insert_bootstrap(core::VerifyingKey node_id, std::string relay_url) const;

    /// Opens a topic stream from `from`: the topic's stored operations that its cursor has not
    /// acknowledged, then what sync sessions, this node and imports bring.
    platform::runtime::Task<platform::Result<streams::TopicStream, CreateStreamError>>
    stream_from(core::Topic topic, streams::StreamFrom from) const;

    /// Opens an ephemeral stream on `topic`, joining its gossip overlay unless the node is in it
    /// already.
    platform::runtime::Task<platform::Result<streams::EphemeralStream, CreateStreamError>>
    ephemeral_stream(core::Topic topic) const;

    const core::VerifyingKey& id() const { return forge_.author(); }
    const core::NetworkId& network_id() const { return network_.network_id(); }
    AckPolicy ack_policy() const { return config_.ack_policy; }
    const NodeConfig& config() const { return config_; }
    const Network& network() const { return network_; }
    const Forge& forge() const { return forge_; }
    const Pipeline& pipeline() const { return pipeline_; }
    const store::SqliteStore& store() const { return store_; }

private:
    Node(NodeConfig config, Network network, Forge forge, Pipeline pipeline,
         store::SqliteStore store)
        : config_(std::move(config)), store_(std::move(store)), forge_(std::move(forge)),
          pipeline_(std::move(pipeline)), network_(std::move(network)),
          stream_tasks_(std::make_shared<streams::StreamTasks>()) {}

    NodeConfig config_;
    store::SqliteStore store_;
    Forge forge_;
    Pipeline pipeline_;
    // Last, so that it goes first: no network actor outlives the pipeline it may hand to.
    Network network_;
    // Last of all, so that the streams' tasks are cancelled before anything they use goes.
    std::shared_ptr<streams::StreamTasks> stream_tasks_;
};

} // namespace corvane::node
