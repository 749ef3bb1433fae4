#pragma once

// What a topic's event stream yields.

#include "platform/overlay/messages.hpp"

#include <cstdint>
#include <variant>

namespace platform::overlay {

/// A payload broadcast to the whole overlay, `hops` links away from its origin.
struct Swarm {
    std::uint16_t hops;
    friend bool operator==(const Swarm&, const Swarm&) = default;
};
/// A payload sent to direct neighbours only.
struct Neighbors {
    friend bool operator==(const Neighbors&, const Neighbors&) = default;
};
using DeliveryScope = std::variant<Swarm, Neighbors>;

namespace event {
/// A payload of another node, delivered once; `delivered_from` is the authenticated key of the
/// neighbour whose connection brought it.
struct Received {
    Payload content;
    DeliveryScope scope;
    PeerId delivered_from;
};
struct NeighborUp {
    PeerId peer;
};
struct NeighborDown {
    PeerId peer;
};
/// The reader fell behind and events were skipped; the stream's neighbour set was refreshed.
struct Lagged {};
} // namespace event

using Event = std::variant<event::Received, event::NeighborUp, event::NeighborDown, event::Lagged>;

} // namespace platform::overlay
