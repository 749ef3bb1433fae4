#pragma once

#include <boost/asio/ip/address.hpp>
#include <compare>
#include <cstdint>
#include <string>

namespace platform::dnssd {

/// An IP address with its own port: a node may listen on different ports per family, and a
/// listener must rebuild exactly the set the node announced.
struct SocketAddress {
    boost::asio::ip::address ip;
    std::uint16_t port = 0;

    std::string to_string() const;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
    friend std::strong_ordering operator<=>(const SocketAddress& a, const SocketAddress& b) {
        if (a.ip != b.ip)
            return a.ip < b.ip ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.port <=> b.port;
    }
};

} // namespace platform::dnssd
