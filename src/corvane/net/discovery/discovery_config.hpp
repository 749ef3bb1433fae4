#pragma once

#include <cstdint>

namespace corvane::net {

/// The node's discovery settings.
struct DiscoveryConfig {
    /// How many random walkers pick nodes to run sessions with; 0 only serves peers that connect.
    std::uint64_t walker_count = 2;
    /// How likely a walker's step starts its walk afresh, in [0, 1].
    double restart_probability = 0.02;
};

} // namespace corvane::net
