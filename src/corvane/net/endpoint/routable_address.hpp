#pragma once

#include <boost/asio/ip/address.hpp>

namespace corvane::net {

/// Whether the wider network can reach `address`: not unspecified, loopback, private, link-local,
/// broadcast, documentation or multicast (IPv4); not unspecified, loopback, multicast, unique
/// local or link-local (IPv6). Shared address space (100.64.0.0/10) counts as routable.
bool is_globally_routable(const boost::asio::ip::address& address);

} // namespace corvane::net
