#pragma once

#include "platform/crypto/ed25519.hpp"

#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <variant>

namespace platform::quic {

/// A datagram that goes straight to a UDP address.
struct DirectCarrier {
    boost::asio::ip::udp::endpoint remote;
    friend bool operator==(const DirectCarrier&, const DirectCarrier&) = default;
};

/// A datagram that one of the endpoint's relay servers forwards to the endpoint with the key
/// `peer`. The relay is named by its place in the endpoint's relay map.
struct RelayedCarrier {
    std::uint32_t relay = 0;
    crypto::Ed25519PublicKey peer{};
    friend bool operator==(const RelayedCarrier&, const RelayedCarrier&) = default;
};

/// What actually carries a connection's datagrams. The transport never sees it: it is shown one
/// made-up path per carrier, and the endpoint sends each datagram over the carrier underneath.
using Carrier = std::variant<DirectCarrier, RelayedCarrier>;

inline bool is_direct(const Carrier& carrier) {
    return std::holds_alternative<DirectCarrier>(carrier);
}

} // namespace platform::quic
