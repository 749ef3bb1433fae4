#pragma once

#include "platform/overlay/settings.hpp"

#include <cstddef>
#include <string_view>

namespace corvane::net {

/// The gossip layer's own protocol name; with the network id it forms the identifier its
/// connections go by, so that nodes of different networks never join each other's overlays.
// Fixed text: every node of a network must use the same one.
inline constexpr std::string_view gossip_protocol = "corvane/gossip";

/// What the gossip manager starts the layer with. Every node uses the defaults.
struct GossipSettings {
    platform::overlay::MembershipSettings membership;
    platform::overlay::BroadcastSettings broadcast;
    std::size_t max_message_size = 4096;
};

} // namespace corvane::net
