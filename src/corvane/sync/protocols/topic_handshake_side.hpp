#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/sync/protocols/topic_handshake_error.hpp"
#include "corvane/sync/protocols/topic_handshake_event.hpp"
#include "corvane/sync/protocols/topic_handshake_message.hpp"
#include "platform/base/result.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::sync {

/// What one side of the handshake asks its driver to do, in order.
namespace handshake_step {
struct Emit {
    TopicHandshakeEvent event;
};
struct Send {
    TopicHandshakeMessage message;
};
struct Flush {};
/// Read one message and hand the outcome to `TopicHandshakeSide::received`.
struct Receive {};
/// The handshake is over: the topic agreed on, or why not.
struct Finish {
    platform::Result<core::Topic, TopicHandshakeError> outcome;
};
} // namespace handshake_step

using HandshakeStep =
    std::variant<handshake_step::Emit, handshake_step::Send, handshake_step::Flush,
                 handshake_step::Receive, handshake_step::Finish>;

/// What a receive gave: a message, the end of the stream, or a failure in its debug form.
namespace handshake_received {
struct StreamEnded {};
struct Failed {
    std::string reason;
};
} // namespace handshake_received
using HandshakeReceived = std::variant<TopicHandshakeMessage, handshake_received::StreamEnded,
                                       handshake_received::Failed>;

/// One side of the topic handshake, without I/O: its start and each receive give the steps to
/// take next. On the wire: the initiator's `Topic`, the acceptor's `Done`, the initiator's
/// `Done`. The acceptor answers any topic; whether the node syncs it is its caller's choice.
class TopicHandshakeSide {
public:
    static TopicHandshakeSide initiator(core::Topic topic);
    static TopicHandshakeSide acceptor();

    std::vector<HandshakeStep> start();
    std::vector<HandshakeStep> received(HandshakeReceived outcome);

private:
    enum class Role { Initiator, Acceptor };
    TopicHandshakeSide(Role role, std::optional<core::Topic> topic) : role_(role), topic_(topic) {}

    /// The failure for anything but the message this side waits for.
    static std::optional<TopicHandshakeError> failure_of(const HandshakeReceived& outcome);

    Role role_;
    std::optional<core::Topic> topic_; // the acceptor learns it from the first message
};

} // namespace corvane::sync
