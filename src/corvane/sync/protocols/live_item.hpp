#pragma once

#include "corvane/core/operation.hpp"

#include <variant>

namespace corvane::sync {

namespace live_item {
/// Sent to the peer as a live message unless the session has seen it.
struct Operation {
    core::Operation operation;
    bool operator==(const Operation&) const = default;
};
/// The session ends live mode towards its peer.
struct Close {
    bool operator==(const Close&) const = default;
};
} // namespace live_item

/// One item of a session's live channel: the node's own new operations and those other
/// sessions of the topic received.
struct LiveItem : std::variant<live_item::Operation, live_item::Close> {
    using Variant = variant;
    using Variant::Variant;
};

} // namespace corvane::sync
