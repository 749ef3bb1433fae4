#pragma once

#include "corvane/core/identifier.hpp"

#include <cstddef>
#include <string_view>

namespace corvane::net {

/// The protocol of sync sessions; the endpoint makes the identifier on the wire from it.
inline constexpr std::string_view log_sync_protocol = "corvane/log_sync/v1";

/// A topic's sync events waiting for the slowest of the node's readers; one further behind
/// loses the oldest. A catch-up delivers tens of thousands of operations a second, so this is
/// the events of some tens of milliseconds: a reader that a busy machine holds up for longer
/// loses operations.
inline constexpr std::size_t topic_sync_event_capacity = 2048;

/// The gossip overlay in which the nodes that sync `topic` find each other: BLAKE3 of the
/// topic followed by a fixed suffix. Every node must derive the same id, and it must differ from
/// the topic itself, whose overlay carries the topic's ephemeral messages.
core::Topic log_sync_overlay_id(const core::Topic& topic);

} // namespace corvane::net
