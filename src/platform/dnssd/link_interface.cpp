/*
 * Decides whether an address belongs to a link by comparing its leading bits with the interface's
 * prefixes of the same family.
 */
#include "platform/dnssd/link_interface.hpp"

#include <algorithm>
#include <span>

namespace platform::dnssd {
namespace {

bool same_prefix(std::span<const unsigned char> a, std::span<const unsigned char> b,
                 unsigned length) {
    // Keeps the comparisons inside the arrays: an IPv4 address has 32 bits, so a length of 33
    // matches nothing.
    if (length > a.size() * 8)
        return false;
    const unsigned whole = length / 8;
    if (!std::equal(a.begin(), a.begin() + whole, b.begin()))
        return false;
    const unsigned rest = length % 8;
    // Full lengths must stop here: at 32 bits `whole` is 4, one past the last IPv4 byte.
    if (rest == 0)
        return true;
    // For a length of 20, `whole` is 2 and `rest` is 4, so the mask is 0xf0 and the upper half of
    // the third byte decides.
    const unsigned mask = 0xffu << (8 - rest) & 0xffu;
    return (a[whole] & mask) == (b[whole] & mask);
}

bool in_prefix(const boost::asio::ip::address& source, const InterfacePrefix& prefix) {
    if (source.is_v4() && prefix.address.is_v4())
        return same_prefix(source.to_v4().to_bytes(), prefix.address.to_v4().to_bytes(),
                           prefix.prefix_length);
    if (source.is_v6() && prefix.address.is_v6())
        return same_prefix(source.to_v6().to_bytes(), prefix.address.to_v6().to_bytes(),
                           prefix.prefix_length);
    return false;
}

} // namespace

bool LinkInterface::has_family(bool v4) const {
    return std::ranges::any_of(prefixes, [v4](const auto& p) { return p.address.is_v4() == v4; });
}

bool LinkInterface::is_on_link(const boost::asio::ip::address& source) const {
    if (loopback)
        return true;
    // Needs no matching prefix, only some IPv6 address on the interface.
    if (source.is_v6() && source.to_v6().is_link_local())
        return has_family(false);
    return std::ranges::any_of(prefixes, [&](const auto& p) { return in_prefix(source, p); });
}

} // namespace platform::dnssd
