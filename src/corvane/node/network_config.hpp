#pragma once

#include "corvane/addrs/transport_info.hpp"
#include "corvane/core/identifier.hpp"
#include "corvane/net/discovery/discovery_config.hpp"
#include "corvane/net/gossip/gossip_settings.hpp"
#include "corvane/net/mdns/mdns_actor.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace corvane::node {

/// The network id of every node started without one of its own. Its value means nothing; what
/// matters is that every build has the same, so that such nodes run their protocols together.
inline core::NetworkId default_network_id() {
    return core::NetworkId({0x24, 0x00, 0x53, 0xbe, 0x5a, 0x3d, 0xa7, 0x75, 0xa3, 0xa5, 0x42,
                            0xf2, 0x32, 0x16, 0x32, 0x6f, 0x5f, 0x1c, 0x71, 0x76, 0xde, 0x37,
                            0x26, 0x19, 0x4a, 0xc9, 0xcc, 0xa4, 0x6b, 0x97, 0x86, 0xaf});
}

/// What the network actors of a node are started with.
struct NetworkConfig {
    /// Relay servers by URL, each once, in ascending order of their text; the first is the
    /// endpoint's home relay.
    std::set<std::string> relay_urls;
    /// Nodes entered into the address book before the endpoint starts, with what is known of
    /// their addresses.
    std::map<core::VerifyingKey, addrs::UnsignedTransportInfo> bootstrap_nodes;
    core::NetworkId network_id = default_network_id();
    boost::asio::ip::address_v4 ipv4_address = boost::asio::ip::address_v4::any();
    std::uint16_t ipv4_port = 0;
    boost::asio::ip::address_v6 ipv6_address = boost::asio::ip::address_v6::any();
    std::uint16_t ipv6_port = 0;
    net::MdnsDiscoveryMode mdns_mode = net::MdnsDiscoveryMode::Active;
    net::DiscoveryConfig discovery;
    net::GossipSettings gossip;
};

} // namespace corvane::node
