/*
 * Opens a UDP socket for one interface and family, tied to the multicast DNS group there. Each
 * step of the setup must succeed; on a failure the local socket is destroyed, which closes it, and
 * the caller gets nothing. The IPv4 sockets of all interfaces are bound to the same address and
 * port, so their membership options are what keeps the interfaces apart.
 */
#include "platform/dnssd/multicast_socket.hpp"

#include "platform/dnssd/discovery_state.hpp"

#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform::dnssd {
namespace {

using boost::asio::ip::udp;

// Linux's names, missing from older C library headers.
#ifndef IP_MULTICAST_ALL
constexpr int IP_MULTICAST_ALL = 49;
#endif
#ifndef IPV6_MULTICAST_ALL
constexpr int IPV6_MULTICAST_ALL = 29;
#endif

constexpr int hop_limit = 255; // RFC 6762, section 11

const auto group_v4 = boost::asio::ip::make_address_v4("224.0.0.251");
const auto group_v6 = boost::asio::ip::make_address_v6("ff02::fb");

// The size of `value` is passed to the kernel, so its type must be the one the option expects; the
// plain 0 and 1 below go as int.
template <typename T> bool set_option(udp::socket& socket, int level, int name, const T& value) {
    return setsockopt(socket.native_handle(), level, name, &value, sizeof value) == 0;
}

bool join_v4(udp::socket& socket, unsigned interface_index) {
    ip_mreqn request{};
    request.imr_multiaddr.s_addr = htonl(group_v4.to_uint());
    request.imr_ifindex = static_cast<int>(interface_index);
    // With IP_MULTICAST_ALL left on, Linux would also deliver group traffic that other sockets'
    // memberships bring in from other interfaces.
    return set_option(socket, IPPROTO_IP, IP_MULTICAST_ALL, 0) &&
           set_option(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, request) &&
           set_option(socket, IPPROTO_IP, IP_MULTICAST_IF, request) &&
           set_option(socket, IPPROTO_IP, IP_MULTICAST_LOOP, 1) &&
           set_option(socket, IPPROTO_IP, IP_MULTICAST_TTL, hop_limit);
}

bool join_v6(udp::socket& socket, unsigned interface_index) {
    ipv6_mreq request{};
    const auto group = group_v6.to_bytes();
    std::memcpy(&request.ipv6mr_multiaddr, group.data(), group.size());
    request.ipv6mr_interface = interface_index;
    // IPV6_V6ONLY has to be set before the bind; Linux refuses it afterwards.
    return set_option(socket, IPPROTO_IPV6, IPV6_V6ONLY, 1) &&
           set_option(socket, IPPROTO_IPV6, IPV6_MULTICAST_ALL, 0) &&
           set_option(socket, IPPROTO_IPV6, IPV6_JOIN_GROUP, request) &&
           set_option(socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, interface_index) &&
           set_option(socket, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, 1) &&
           set_option(socket, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, hop_limit);
}

} // namespace

udp::endpoint multicast_group(bool v4, unsigned interface_index) {
    if (v4)
        return udp::endpoint(group_v4, mdns_port);
    auto group = group_v6;
    // The IPv6 group has link-local scope and is ambiguous without an interface; for IPv4,
    // IP_MULTICAST_IF makes that choice on the socket.
    group.scope_id(interface_index);
    return udp::endpoint(group, mdns_port);
}

std::optional<udp::socket> open_multicast_socket(const runtime::Executor& executor,
                                                 unsigned interface_index, bool v4) {
    udp::socket socket(executor);
    boost::system::error_code error;
    socket.open(v4 ? udp::v4() : udp::v6(), error);
    if (error)
        return std::nullopt;
    // Has to precede the bind, or a second socket on the same group and port would be refused.
    socket.set_option(udp::socket::reuse_address(true), error);
    if (error)
        return std::nullopt;
    // IPv6 takes its options before the bind, which ties the socket to the group's scope.
    if (!v4 && !join_v6(socket, interface_index))
        return std::nullopt;
    socket.bind(multicast_group(v4, interface_index), error);
    if (error || (v4 && !join_v4(socket, interface_index)))
        return std::nullopt;
    // A synchronous send_to then reports would_block instead of holding up the loop when the send
    // buffer is full.
    socket.non_blocking(true, error);
    if (error)
        return std::nullopt;
    return socket;
}

} // namespace platform::dnssd
