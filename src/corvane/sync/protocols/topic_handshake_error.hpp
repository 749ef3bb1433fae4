#pragma once

#include "corvane/sync/protocols/message_channel_cases.hpp"
#include "corvane/sync/protocols/topic_handshake_message.hpp"
#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace corvane::sync {

// Shown in their debug form: the case's name with its content in parentheses.
namespace topic_handshake_error {
struct UnexpectedMessage {
    static constexpr std::string_view name = "UnexpectedMessage";
    static constexpr std::string_view text = "unexpected handshake message {}";
    TopicHandshakeMessage message;
};
struct UnexpectedStreamClosure {
    static constexpr std::string_view name = "UnexpectedStreamClosure";
    static constexpr std::string_view text = "stream closed during the topic handshake";
};
using message_channel::MessageSink;
using message_channel::MessageStream;
/// The bounded event channel only refuses an event once its receiver is gone.
struct MpscSend {
    static constexpr std::string_view name = "MpscSend";
    static constexpr std::string_view text = "handshake event channel disconnected";
};
} // namespace topic_handshake_error

class TopicHandshakeError
    : public platform::ErrorOf<
          topic_handshake_error::UnexpectedMessage, topic_handshake_error::UnexpectedStreamClosure,
          topic_handshake_error::MessageSink, topic_handshake_error::MessageStream,
          topic_handshake_error::MpscSend> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace corvane::sync
