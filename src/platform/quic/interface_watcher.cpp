/*
 * Subscribes to the kernel's link and address notices over a netlink socket, and lists the
 * addresses a bound socket can be reached at. The watcher keeps one read pending and runs its
 * callback when that read completes. The callback is not told what changed, so a caller gets the
 * new state by calling reachable_addresses again, which shares no state with the watcher.
 */
#include "platform/quic/interface_watcher.hpp"

#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::quic {

std::unique_ptr<InterfaceWatcher> InterfaceWatcher::start(boost::asio::io_context& context,
                                                          std::function<void()> changed) {
    const int descriptor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (descriptor < 0)
        return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    // Binding is what joins the groups named above. Nothing owns the descriptor yet, so the
    // failure path has to close it by hand.
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    // Plain new, since make_unique cannot reach the private constructor. From here on the stream
    // descriptor owns the socket and closes it.
    std::unique_ptr<InterfaceWatcher> watcher(
        new InterfaceWatcher(context, descriptor, std::move(changed)));
    watcher->read();
    return watcher;
}

InterfaceWatcher::InterfaceWatcher(boost::asio::io_context& context, int descriptor,
                                   std::function<void()> changed)
    : socket_(context, descriptor), changed_(std::move(changed)) {}

InterfaceWatcher::~InterfaceWatcher() = default;

void InterfaceWatcher::read() {
    socket_.async_read_some(boost::asio::buffer(buffer_),
                            [this](const boost::system::error_code& failure, std::size_t) {
                                // Destroying the watcher cancels the pending read, and the handler
                                // then runs after the object is gone, so this test must come
                                // before any use of a member. Other failures count as a change,
                                // such as ENOBUFS when notices were lost.
                                if (failure == boost::asio::error::operation_aborted)
                                    return;
                                // The messages say what changed, but reading the interfaces
                                // again is simpler and as cheap at this rate.
                                changed_();
                                read();
                            });
}

std::set<addressing::SocketAddress> reachable_addresses(const addressing::SocketAddress& bound) {
    if (!bound.ip.is_unspecified())
        return {bound};
    std::set<addressing::SocketAddress> addresses;
    ifaddrs* list = nullptr;
    // A failed listing gives an empty set, which a caller cannot tell from having no matching
    // interface up.
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, so this is tested before
        // the family is read.
        if (entry->ifa_addr == nullptr || !(entry->ifa_flags & IFF_UP))
            continue;
        if (bound.ip.is_v4() && entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            addresses.insert({boost::asio::ip::address_v4(ntohl(in->sin_addr.s_addr)), bound.port});
        } else if (bound.ip.is_v6() && entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            boost::asio::ip::address_v6::bytes_type bytes;
            std::memcpy(bytes.data(), in->sin6_addr.s6_addr, bytes.size());
            const boost::asio::ip::address_v6 ip(bytes);
            if (!ip.is_link_local())
                addresses.insert({ip, bound.port});
        }
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace platform::quic
