#pragma once

#include "platform/base/bytes.hpp"
#include "platform/quic/endpoint_id.hpp"

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <set>
#include <string>

namespace platform::quic {

/// An IP address with a UDP port.
struct SocketAddress {
    boost::asio::ip::address ip;
    std::uint16_t port = 0;

    std::string to_string() const;
    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
    friend bool operator<(const SocketAddress& a, const SocketAddress& b) {
        return a.ip < b.ip || (a.ip == b.ip && a.port < b.port);
    }
};

/// Everything known about how to reach one endpoint: its id, the relay servers it can be reached
/// through (their URLs), its direct addresses, and entries of other carriers, opaque here.
struct EndpointAddress {
    EndpointId id;
    std::set<std::string> relay_urls;
    std::set<SocketAddress> ip_addresses;
    std::set<Bytes> custom;

    friend bool operator==(const EndpointAddress&, const EndpointAddress&) = default;
};

} // namespace platform::quic
