#include "corvane/node/node_builder.hpp"

#include "corvane/node/bootstrap.hpp"

namespace corvane::node {

NodeBuilder& NodeBuilder::signing_key(core::SigningKey key) {
    signing_key_ = std::move(key);
    return *this;
}

NodeBuilder& NodeBuilder::database_url(std::string url) {
    database_url_ = std::move(url);
    return *this;
}

NodeBuilder& NodeBuilder::relay_url(std::string url) {
    network_.relay_urls.insert(std::move(url));
    return *this;
}

NodeBuilder& NodeBuilder::bootstrap(const core::VerifyingKey& node_id, std::string relay_url) {
    if (!network_.bootstrap_nodes.contains(node_id))
        network_.bootstrap_nodes.emplace(node_id,
                                         bootstrap_transport_info(node_id, std::move(relay_url)));
    return *this;
}

NodeBuilder& NodeBuilder::network_id(const core::NetworkId& network_id) {
    network_.network_id = network_id;
    return *this;
}

NodeBuilder& NodeBuilder::bind_ip_v4(const boost::asio::ip::address_v4& address) {
    network_.ipv4_address = address;
    return *this;
}

NodeBuilder& NodeBuilder::bind_port_v4(std::uint16_t port) {
    network_.ipv4_port = port;
    return *this;
}

NodeBuilder& NodeBuilder::bind_ip_v6(const boost::asio::ip::address_v6& address) {
    network_.ipv6_address = address;
    return *this;
}

NodeBuilder& NodeBuilder::bind_port_v6(std::uint16_t port) {
    network_.ipv6_port = port;
    return *this;
}

NodeBuilder& NodeBuilder::mdns_mode(net::MdnsDiscoveryMode mode) {
    network_.mdns_mode = mode;
    return *this;
}

NodeBuilder& NodeBuilder::discovery(const net::DiscoveryConfig& config) {
    network_.discovery = config;
    return *this;
}

platform::runtime::Task<platform::Result<Node, NodeStartError>> NodeBuilder::spawn() && {
    return start(std::move(*this));
}

platform::runtime::Task<platform::Result<Node, NodeStartError>>
NodeBuilder::start(NodeBuilder builder) {
    auto key =
        builder.signing_key_ ? std::move(*builder.signing_key_) : core::SigningKey::new_random();
    store::SqliteStoreConfig store_config;
    if (builder.database_url_)
        store_config.url = std::move(*builder.database_url_);
    auto store = store::SqliteStore::open(store_config);
    if (!store)
        co_return std::unexpected(node_start_error::Store{store.error()});
    const auto id = key.verifying_key();
    auto network = co_await Network::spawn(std::move(key), *store, std::move(builder.network_));
    if (!network)
        co_return std::unexpected(node_start_error::Network{network.error()});
    co_return Node(id, *std::move(store), *std::move(network));
}

} // namespace corvane::node
