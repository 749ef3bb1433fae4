#pragma once

#include "corvane/node/node.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace platform::sql {
class Pool;
}

namespace corvane::node {

/// Every setting of a node, each with a default, turned into a running node by `spawn`.
class NodeBuilder {
public:
    /// The node's identity; without one, the start makes a fresh key.
    NodeBuilder& signing_key(core::SigningKey key);
    /// The database file; without one, the node keeps its data in memory.
    NodeBuilder& database_url(std::string url);
    /// A database opened already, used as it is: nothing is created or migrated.
    NodeBuilder& database_pool(std::shared_ptr<platform::sql::Pool> pool);
    /// Adds a relay server; one already given stays once.
    NodeBuilder& relay_url(std::string url);
    /// Adds a node reached through `relay_url` to the address book at the start. A node id
    /// given before keeps its first relay.
    NodeBuilder& bootstrap(const core::VerifyingKey& node_id, std::string relay_url);
    NodeBuilder& network_id(const core::NetworkId& network_id);
    NodeBuilder& bind_ip_v4(const boost::asio::ip::address_v4& address);
    NodeBuilder& bind_port_v4(std::uint16_t port);
    NodeBuilder& bind_ip_v6(const boost::asio::ip::address_v6& address);
    NodeBuilder& bind_port_v6(std::uint16_t port);
    /// Active by default.
    NodeBuilder& mdns_mode(net::MdnsDiscoveryMode mode);
    /// Automatic by default.
    NodeBuilder& ack_policy(AckPolicy policy);
    /// Handed to the gossip layer unchanged.
    NodeBuilder& gossip(const net::GossipSettings& settings);
    /// Two walkers, restarting with probability 0.02, by default.
    NodeBuilder& discovery(const net::DiscoveryConfig& config);

    /// Opens the store, running its migrations, pairs the key with it in the forge, starts the
    /// processing pipeline, then starts the network over the store.
    platform::runtime::Task<platform::Result<Node, NodeStartError>> spawn() &&;

    const NetworkConfig& network_config() const { return config_.network; }

private:
    /// The start itself, owning the builder: the task may run after the caller's builder is gone.
    static platform::runtime::Task<platform::Result<Node, NodeStartError>>
    start(NodeBuilder builder);

    std::optional<core::SigningKey> signing_key_;
    /// None (a database in memory), a URL, or a pool opened elsewhere.
    std::variant<std::monostate, std::string, std::shared_ptr<platform::sql::Pool>> database_;
    NodeConfig config_;
};

} // namespace corvane::node
