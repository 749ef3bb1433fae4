/*
 * Collects the settings of a node and turns them into a running one. The setters only write into
 * the builder and return it for chaining; nothing is opened or started until the task from `spawn`
 * runs. That task opens the store first, then builds the forge and the pipeline over it, and hands
 * all of them to `Node::start`. A failure of the store or of the node's start ends the task with
 * an error that tells the two apart.
 */
#include "corvane/node/node_builder.hpp"

#include "corvane/node/bootstrap.hpp"

namespace corvane::node {
namespace {

store::StoreResult<store::SqliteStore> open_store(
    std::variant<std::monostate, std::string, std::shared_ptr<platform::sql::Pool>> database) {
    // A pool given by the caller goes straight to `over_pool`, with no config involved. With
    // neither pool nor URL, the config below keeps its default `url`.
    if (auto* pool = std::get_if<std::shared_ptr<platform::sql::Pool>>(&database))
        return store::SqliteStore::over_pool(std::move(*pool));
    store::SqliteStoreConfig config;
    if (auto* url = std::get_if<std::string>(&database))
        config.url = std::move(*url);
    return store::SqliteStore::open(config);
}

} // namespace

NodeBuilder& NodeBuilder::signing_key(core::SigningKey key) {
    signing_key_ = std::move(key);
    return *this;
}

// Shares one variant with `database_pool`, so whichever of the two is called last decides the
// database.
NodeBuilder& NodeBuilder::database_url(std::string url) {
    database_ = std::move(url);
    return *this;
}

NodeBuilder& NodeBuilder::database_pool(std::shared_ptr<platform::sql::Pool> pool) {
    database_ = std::move(pool);
    return *this;
}

NodeBuilder& NodeBuilder::relay_url(std::string url) {
    config_.network.relay_urls.insert(std::move(url));
    return *this;
}

NodeBuilder& NodeBuilder::bootstrap(const core::VerifyingKey& node_id, std::string relay_url) {
    // Checking first keeps the earlier entry: after `bootstrap(a, r1)` and `bootstrap(a, r2)`,
    // node `a` is still reached through `r1`, and no transport info is built for `r2`.
    if (!config_.network.bootstrap_nodes.contains(node_id))
        config_.network.bootstrap_nodes.emplace(
            node_id, bootstrap_transport_info(node_id, std::move(relay_url)));
    return *this;
}

NodeBuilder& NodeBuilder::network_id(const core::NetworkId& network_id) {
    config_.network.network_id = network_id;
    return *this;
}

NodeBuilder& NodeBuilder::bind_ip_v4(const boost::asio::ip::address_v4& address) {
    config_.network.ipv4_address = address;
    return *this;
}

NodeBuilder& NodeBuilder::bind_port_v4(std::uint16_t port) {
    config_.network.ipv4_port = port;
    return *this;
}

NodeBuilder& NodeBuilder::bind_ip_v6(const boost::asio::ip::address_v6& address) {
    config_.network.ipv6_address = address;
    return *this;
}

NodeBuilder& NodeBuilder::bind_port_v6(std::uint16_t port) {
    config_.network.ipv6_port = port;
    return *this;
}

NodeBuilder& NodeBuilder::mdns_mode(net::MdnsDiscoveryMode mode) {
    config_.network.mdns_mode = mode;
    return *this;
}

// Stored beside the network settings, not in them, so `network_config()` does not show it.
NodeBuilder& NodeBuilder::ack_policy(AckPolicy policy) {
    config_.ack_policy = policy;
    return *this;
}

NodeBuilder& NodeBuilder::gossip(const net::GossipSettings& settings) {
    config_.network.gossip = settings;
    return *this;
}

NodeBuilder& NodeBuilder::discovery(const net::DiscoveryConfig& config) {
    config_.network.discovery = config;
    return *this;
}

// Not a coroutine itself: the builder is moved into the parameter of `start` during this call,
// before the caller can let it go.
platform::runtime::Task<platform::Result<Node, NodeStartError>> NodeBuilder::spawn() && {
    return start(std::move(*this));
}

platform::runtime::Task<platform::Result<Node, NodeStartError>>
NodeBuilder::start(NodeBuilder builder) {
    auto key =
        builder.signing_key_ ? std::move(*builder.signing_key_) : core::SigningKey::new_random();
    // Opened before anything else is built, so a store error returns with no pipeline threads to
    // wind down.
    auto store = open_store(std::move(builder.database_));
    if (!store)
        co_return std::unexpected(node_start_error::Store{store.error()});
    // The forge and the pipeline get copies of the store handle; only the last use, in
    // `Node::start`, may move it.
    Forge forge(std::move(key), *store);
    auto pipeline = Pipeline::spawn(*store, std::make_shared<PendingResults>());
    auto node = co_await Node::start(std::move(builder.config_), std::move(forge),
                                     std::move(pipeline), *std::move(store));
    if (!node)
        co_return std::unexpected(node_start_error::Network{node.error()});
    co_return *std::move(node);
}

} // namespace corvane::node
