#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>
#include <vector>

namespace platform::dnssd {

/// An address of an interface with the length of its network prefix.
struct InterfacePrefix {
    boost::asio::ip::address address;
    unsigned prefix_length = 0;

    friend bool operator==(const InterfacePrefix&, const InterfacePrefix&) = default;
};

/// A network interface that carries multicast, as the driver found it.
struct LinkInterface {
    unsigned index = 0;
    std::string name;
    std::vector<InterfacePrefix> prefixes;
    /// Everything that arrives on loopback comes from this host, whose multicast there may
    /// even come from 0.0.0.0, since loopback's addresses are too narrow in scope for a group.
    bool loopback = false;

    bool has_family(bool v4) const;
    /// Whether `source` is a neighbour on this link: anything on loopback, elsewhere an address
    /// inside one of the interface's prefixes, or an IPv6 link-local address. Multicast DNS answers
    /// only its own link (RFC 6762, section 11).
    bool is_on_link(const boost::asio::ip::address& source) const;

    friend bool operator==(const LinkInterface&, const LinkInterface&) = default;
};

} // namespace platform::dnssd
