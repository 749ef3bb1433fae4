#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::relay {

/// Everything a client can make the server hold has a bound. The defaults let a QUIC stream of
/// a few megabytes a second pass each client. An address is an IPv4 address or an IPv6 /64, the
/// block one host commonly holds.
struct RelayLimits {
    /// Clients registered at once; one more is refused until another leaves.
    std::size_t clients = 1024;
    /// Clients registered at once from one address, so that one address cannot take every
    /// place with keys made for the purpose; a few networks share one address behind NAT.
    std::size_t clients_per_address = 64;
    /// Connections between acceptance and their key proof; more are closed as they come.
    std::size_t handshakes = 128;
    /// Connections in their handshake from one address, so that silent connections from one
    /// address cannot keep everyone else out.
    std::size_t handshakes_per_address = 16;
    /// The most time from acceptance to the first byte: a client speaks at once, TLS or not.
    std::chrono::milliseconds first_byte_time{2'000};
    /// The most time from acceptance to the key proof, TLS and the upgrade included.
    std::chrono::milliseconds handshake_time{10'000};
    /// Datagrams waiting to be written to one client; more are dropped.
    std::size_t client_queue = 256;
    /// What each client may send: bytes a second, and at once.
    std::uint64_t send_rate = 4 * 1024 * 1024;
    std::uint64_t send_burst = 1024 * 1024;
    /// A client silent this long is pinged, and dropped when silent as long again.
    std::chrono::milliseconds keep_alive{15'000};
    /// Refusals of one address told in full; the later ones are summed into one log line an
    /// interval, for as long as the address is refused in every interval.
    std::size_t refusal_log_burst = 8;
    std::chrono::milliseconds refusal_log_interval{10'000};
    /// Addresses whose refusals are summed one by one; the refusals of others are summed
    /// together.
    std::size_t refusal_log_addresses = 1024;
};

} // namespace platform::relay
