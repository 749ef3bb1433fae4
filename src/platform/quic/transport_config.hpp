#pragma once

#include <chrono>
#include <optional>

namespace platform::quic {

/// What a connection's transport is allowed: how long it may stay silent, whether it pings to
/// stay open, and how long a handshake may take. An endpoint has one; a connection may bring its
/// own, which replaces the endpoint's as a whole.
struct TransportConfig {
    /// A connection that hears nothing for this long is closed.
    std::chrono::milliseconds max_idle_timeout{30'000};
    /// When set, the connection sends a ping after this much quiet, so that it stays open.
    std::optional<std::chrono::milliseconds> keep_alive_interval;
    /// A handshake that has not completed after this long fails; it also bounds the wait for an
    /// address lookup when connecting by id.
    std::chrono::milliseconds handshake_timeout{10'000};
};

} // namespace platform::quic
