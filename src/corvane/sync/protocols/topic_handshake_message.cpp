/*
 * Builds the text that the message's `fmt` formatter prints; whatever is not `Topic` reads as
 * `Done`.
 */
#include "corvane/sync/protocols/topic_handshake_message.hpp"

namespace corvane::sync {

std::string TopicHandshakeMessage::debug() const {
    if (const auto* named = std::get_if<topic_handshake_message::Topic>(this)) {
        return "Topic(" + named->topic.debug() + ")";
    }
    return "Done";
}

} // namespace corvane::sync
