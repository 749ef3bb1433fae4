#pragma once

// The messages two endpoints exchange to find a direct path between them, beside QUIC on the
// same sockets and relays. A ping asks whether an address reaches the peer, a pong answers it,
// and a list of candidates, sent through a relay that vouches for its sender, tells the peer
// where to ping. The endpoint takes a datagram for one of these when it is no long-header
// packet and names no connection of its own.

#include "platform/base/bytes.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/relay/address_probe.hpp"

#include <boost/asio/ip/udp.hpp>
#include <optional>
#include <variant>
#include <vector>

namespace platform::quic {

/// What ties a pong to its ping, as it ties an address answer to its request.
using relay::ProbeTransaction;

struct ProbePing {
    ProbeTransaction transaction{};
    crypto::Ed25519PublicKey sender{};
};

struct ProbePong {
    ProbeTransaction transaction{};
    crypto::Ed25519PublicKey sender{};
};

struct ProbeCandidates {
    std::vector<boost::asio::ip::udp::endpoint> addresses;
};

using ProbeMessage = std::variant<ProbePing, ProbePong, ProbeCandidates>;

/// Addresses one candidates message carries at most; more are left out when encoding.
inline constexpr std::size_t max_probe_candidates = 16;

/// A ping is padded to this size, so that its pong is never larger than what asked for it.
inline constexpr std::size_t probe_ping_size = 64;

Bytes encode_probe(const ProbeMessage& message);
/// Nothing for bytes that are no probe message of ours.
std::optional<ProbeMessage> decode_probe(ByteView datagram);

} // namespace platform::quic
