#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::quic {

/// The relay servers an endpoint may use, by URL; empty, it uses none and is reached only at
/// its direct addresses. The first is its home relay: the endpoint stays connected to it and
/// publishes it as an address of its own; the others are dialled when a peer names one of them.
/// Only http and https URLs are ever dialled.
struct RelayMap {
    std::vector<std::string> urls;
    /// Certificates trusted for https relays besides the system's, as a PEM file.
    std::optional<std::string> extra_trust_anchors;
};

} // namespace platform::quic
