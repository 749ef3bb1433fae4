#pragma once

#include <boost/asio/ip/address.hpp>
#include <compare>
#include <string>
#include <tuple>

namespace platform::relay {

/// What a connection counts against in the per-address bounds: its IPv4 address, or the /64
/// of its IPv6 address, since one IPv6 host commonly holds a whole /64. An IPv4 address mapped
/// into IPv6 counts as itself.
class ClientAddress {
public:
    static ClientAddress of(const boost::asio::ip::address& address);

    /// "192.0.2.1", or "2001:db8:1:2::/64".
    std::string text() const;

    friend bool operator==(const ClientAddress&, const ClientAddress&) = default;
    friend auto operator<=>(const ClientAddress& a, const ClientAddress& b) {
        return std::tie(a.v4_, a.bytes_) <=> std::tie(b.v4_, b.bytes_);
    }

private:
    bool v4_ = true;
    boost::asio::ip::address_v6::bytes_type bytes_{};
};

} // namespace platform::relay
