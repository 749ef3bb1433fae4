/*
 * Reduces a client's address to the key its connections are counted by, and prints that key.
 */
#include "platform/relay/client_address.hpp"

#include <algorithm>

namespace platform::relay {

/// Bytes of an IPv6 address that name its /64.
constexpr std::size_t ipv6_prefix_bytes = 8;

ClientAddress ClientAddress::of(const boost::asio::ip::address& address) {
    ClientAddress key;
    if (address.is_v6() && !address.to_v6().is_v4_mapped()) {
        key.v4_ = false;
        key.bytes_ = address.to_v6().to_bytes();
        // Zeroing the last eight bytes makes hosts of one /64 equal: 2001:db8:1:2::5 and
        // 2001:db8:1:2::9 give the same key.
        std::fill(key.bytes_.begin() + ipv6_prefix_bytes, key.bytes_.end(), 0);
        return key;
    }
    const auto v4 = address.is_v4() ? address.to_v4()
                                    : boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped,
                                                                       address.to_v6());
    const auto bytes = v4.to_bytes();
    // Only the first four bytes are filled; the rest stay zero, so equal IPv4 addresses compare
    // equal over all sixteen.
    std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
    return key;
}

std::string ClientAddress::text() const {
    if (v4_) {
        boost::asio::ip::address_v4::bytes_type bytes;
        std::copy_n(bytes_.begin(), bytes.size(), bytes.begin());
        return boost::asio::ip::address_v4(bytes).to_string();
    }
    return boost::asio::ip::address_v6(bytes_).to_string() + "/64";
}

} // namespace platform::relay
