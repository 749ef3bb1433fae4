/*
 * Pairs an IP address with a port and gives the pair a total order, so that it can be a key in
 * ordered sets.
 */
#pragma once

#include <boost/asio/ip/address.hpp>
#include <compare>
#include <cstdint>
#include <string>

namespace platform::addressing {

/// An IP address with a UDP port.
struct SocketAddress {
    boost::asio::ip::address ip;
    std::uint16_t port = 0;

    /// "192.0.2.1:4433", or "[2001:db8::1]:4433".
    std::string to_string() const;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
    friend std::strong_ordering operator<=>(const SocketAddress& a, const SocketAddress& b) {
        if (a.ip != b.ip)
            return a.ip < b.ip ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.port <=> b.port;
    }
};

} // namespace platform::addressing
