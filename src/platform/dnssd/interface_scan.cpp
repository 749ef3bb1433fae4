/*
 * Turns the kernel's flat list of interface addresses into one LinkInterface per interface.
 * getifaddrs gives an entry per address, so the entries are gathered by interface index, repeats
 * are dropped and the prefixes sorted, which lets two scans of unchanged interfaces compare equal.
 * An interface without an IPv4 or IPv6 address does not appear.
 */
#include "platform/dnssd/interface_scan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ifaddrs.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>

namespace platform::dnssd {
namespace {

struct IfaddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

template <std::size_t N> unsigned ones(const unsigned char (&mask)[N]) {
    unsigned count = 0;
    for (unsigned char byte : mask)
        count += static_cast<unsigned>(std::popcount(byte));
    return count;
}

std::optional<InterfacePrefix> prefix_of(const ifaddrs& entry) {
    if (entry.ifa_addr == nullptr || entry.ifa_netmask == nullptr)
        return std::nullopt;
    if (entry.ifa_addr->sa_family == AF_INET) {
        sockaddr_in address;
        sockaddr_in mask;
        // Copied rather than cast, as the list only offers a generic sockaddr pointer.
        std::memcpy(&address, entry.ifa_addr, sizeof address);
        std::memcpy(&mask, entry.ifa_netmask, sizeof mask);
        unsigned char mask_bytes[4];
        std::memcpy(mask_bytes, &mask.sin_addr, 4);
        // address_v4 takes host order, hence ntohl; the mask stays as it is, since byte order does
        // not change the number of set bits.
        return InterfacePrefix{boost::asio::ip::address_v4(ntohl(address.sin_addr.s_addr)),
                               ones(mask_bytes)};
    }
    if (entry.ifa_addr->sa_family == AF_INET6) {
        sockaddr_in6 address;
        sockaddr_in6 mask;
        std::memcpy(&address, entry.ifa_addr, sizeof address);
        std::memcpy(&mask, entry.ifa_netmask, sizeof mask);
        boost::asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &address.sin6_addr, 16);
        unsigned char mask_bytes[16];
        std::memcpy(mask_bytes, &mask.sin6_addr, 16);
        return InterfacePrefix{boost::asio::ip::address_v6(bytes), ones(mask_bytes)};
    }
    return std::nullopt;
}

} // namespace

std::vector<LinkInterface> scan_interfaces() {
    ifaddrs* raw = nullptr;
    // A failed call gives the same empty result as a host with no usable interface.
    if (getifaddrs(&raw) != 0)
        return {};
    const std::unique_ptr<ifaddrs, IfaddrsFree> list(raw);
    std::map<unsigned, LinkInterface> found;
    for (const ifaddrs* entry = raw; entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // Loopback is let in by its own flag, since Linux does not normally set IFF_MULTICAST on
        // it.
        if ((flags & IFF_UP) == 0 || (flags & (IFF_MULTICAST | IFF_LOOPBACK)) == 0)
            continue;
        const auto prefix = prefix_of(*entry);
        // Zero when the interface has vanished since the list was taken.
        const unsigned index = if_nametoindex(entry->ifa_name);
        if (!prefix || index == 0)
            continue;
        LinkInterface& link = found[index];
        link.index = index;
        link.name = entry->ifa_name;
        link.loopback = (flags & IFF_LOOPBACK) != 0;
        if (std::ranges::find(link.prefixes, *prefix) == link.prefixes.end())
            link.prefixes.push_back(*prefix);
    }
    std::vector<LinkInterface> interfaces;
    for (auto& [index, link] : found) {
        std::ranges::sort(link.prefixes, [](const auto& a, const auto& b) {
            return std::tie(a.address, a.prefix_length) < std::tie(b.address, b.prefix_length);
        });
        interfaces.push_back(std::move(link));
    }
    return interfaces;
}

} // namespace platform::dnssd
