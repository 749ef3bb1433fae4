/*
 * Decides whether an address is globally routable by ruling out special ranges: IPv4 addresses are
 * held against a table of prefixes, IPv6 ones against bit tests and Boost's predicates. Whatever
 * matches nothing counts as routable.
 */
#include "corvane/net/endpoint/routable_address.hpp"

#include <array>
#include <cstdint>

namespace corvane::net {
namespace {

// The bits of `base` below the prefix must be zero, or `in` can never match.
struct Range {
    std::uint32_t base;
    int prefix;
};

constexpr std::uint32_t ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 | d;
}

constexpr std::array unroutable_ipv4{
    Range{ipv4(0, 0, 0, 0), 32},         Range{ipv4(127, 0, 0, 0), 8},
    Range{ipv4(10, 0, 0, 0), 8},         Range{ipv4(172, 16, 0, 0), 12},
    Range{ipv4(192, 168, 0, 0), 16},     Range{ipv4(169, 254, 0, 0), 16},
    Range{ipv4(255, 255, 255, 255), 32}, Range{ipv4(192, 0, 2, 0), 24},
    Range{ipv4(198, 51, 100, 0), 24},    Range{ipv4(203, 0, 113, 0), 24},
    Range{ipv4(224, 0, 0, 0), 4},
};

bool in(std::uint32_t address, Range range) {
    const std::uint32_t mask = range.prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - range.prefix);
    return (address & mask) == range.base;
}

bool is_routable_v6(const boost::asio::ip::address_v6& address) {
    const auto bytes = address.to_bytes();
    // Ignoring the lowest bit takes in both 0xfc and 0xfd, that is fc00::/7.
    const bool unique_local = (bytes[0] & 0xfe) == 0xfc;
    const bool link_local = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    return !address.is_unspecified() && !address.is_loopback() && !address.is_multicast() &&
           !unique_local && !link_local;
}

} // namespace

bool is_globally_routable(const boost::asio::ip::address& address) {
    if (address.is_v6())
        return is_routable_v6(address.to_v6());
    const auto value = address.to_v4().to_uint();
    for (const auto range : unroutable_ipv4)
        if (in(value, range))
            return false;
    return true;
}

} // namespace corvane::net
