#pragma once

#include "corvane/core/identifier.hpp"

#include <variant>

namespace corvane::sync {

namespace topic_handshake_event {
struct InitiatorStarted {
    core::Topic topic;
    bool operator==(const InitiatorStarted&) const = default;
};
struct AcceptorStarted {
    bool operator==(const AcceptorStarted&) const = default;
};
struct TopicReceived {
    core::Topic topic;
    bool operator==(const TopicReceived&) const = default;
};
struct Finished {
    core::Topic topic;
    bool operator==(const Finished&) const = default;
};
} // namespace topic_handshake_event

/// How far one side of a handshake has come, reported to its caller.
struct TopicHandshakeEvent
    : std::variant<topic_handshake_event::InitiatorStarted, topic_handshake_event::AcceptorStarted,
                   topic_handshake_event::TopicReceived, topic_handshake_event::Finished> {
    using Variant = variant;
    using Variant::Variant;
};

} // namespace corvane::sync
