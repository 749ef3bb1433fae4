/*
 * Joins the node's parts: the start puts the network over a ready forge, pipeline and store, and
 * the other methods open streams or add bootstrap nodes on the running result. Each method waits
 * on an actor or the network and turns a failure into the caller's error type. The methods use the
 * node's members across their waits, so the node must outlive the tasks they return.
 */
#include "corvane/node/node.hpp"

#include "corvane/node/bootstrap.hpp"
#include "corvane/node/node_builder.hpp"

namespace corvane::node {

platform::runtime::Task<platform::Result<Node, NodeStartError>> Node::spawn() {
    return NodeBuilder{}.spawn();
}

platform::runtime::Task<platform::Result<Node, NetworkError>>
Node::start(NodeConfig config, Forge forge, Pipeline pipeline, store::SqliteStore store) {
    // The network gets copies of what it needs; the node keeps its own.
    auto network = co_await Network::spawn(forge.signing_key(), store, config.network);
    if (!network)
        co_return std::unexpected(network.error());
    co_return Node(std::move(config), *std::move(network), std::move(forge), std::move(pipeline),
                   std::move(store));
}

platform::runtime::Task<platform::Result<void, NetworkError>>
Node::insert_bootstrap(core::VerifyingKey node_id, std::string relay_url) const {
    auto inserted = co_await insert_bootstrap_node(
        network_.address_book(), node_id, bootstrap_transport_info(node_id, std::move(relay_url)));
    // Only the error is looked at, so `Inserted` and `Skipped` both end in success.
    if (!inserted)
        co_return std::unexpected(network_error::AddressBook{inserted.error()});
    co_return platform::Result<void, NetworkError>{};
}

platform::runtime::Task<platform::Result<streams::TopicStream, CreateStreamError>>
Node::stream_from(core::Topic topic, streams::StreamFrom from) const {
    auto sync = co_await network_.log_sync().subscribe(topic, true);
    if (!sync)
        co_return std::unexpected(InternalActor{sync.error().message()});
    // The subscription is moved into the stream, which also shares the node's `stream_tasks_`.
    // `Automatic` is passed as true, `Explicit` as false.
    auto stream = co_await streams::TopicStream::open(
        std::move(from), *std::move(sync), store_, pipeline_, topic,
        config_.ack_policy == AckPolicy::Automatic, stream_tasks_);
    // The error is plain text here, so "closed" becomes "error occurred in internal actor:
    // closed".
    if (!stream)
        co_return std::unexpected(
            InternalActor{"error occurred in internal actor: " + stream.error()});
    co_return *std::move(stream);
}

platform::runtime::Task<platform::Result<streams::EphemeralStream, CreateStreamError>>
Node::ephemeral_stream(core::Topic topic) const {
    auto subscription = co_await network_.gossip().subscribe(topic);
    if (!subscription)
        co_return std::unexpected(InternalActor{subscription.error().message()});
    // Unlike a topic stream, this one is given neither the store nor the pipeline, just the topic,
    // the shared key and the subscription.
    co_return streams::EphemeralStream(topic, forge_.shared_signing_key(),
                                       *std::move(subscription));
}

} // namespace corvane::node
