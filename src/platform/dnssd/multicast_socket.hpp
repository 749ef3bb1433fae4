#pragma once

#include "platform/runtime/task.hpp"

#include <boost/asio/ip/udp.hpp>
#include <optional>

namespace platform::dnssd {

/// The multicast DNS group of a family, on one interface.
boost::asio::ip::udp::endpoint multicast_group(bool v4, unsigned interface_index);

/// A socket that sends to and hears the group on one interface only: bound to the group rather
/// than the wildcard, so that unicast forgeries to the host never reach it, with other sockets
/// sharing the port, its own packets looped back for other nodes on the same host, and without
/// the groups that other sockets of the host joined. Nothing when the interface refuses the
/// group, as IPv6 on loopback does.
std::optional<boost::asio::ip::udp::socket>
open_multicast_socket(const runtime::Executor& executor, unsigned interface_index, bool v4);

} // namespace platform::dnssd
