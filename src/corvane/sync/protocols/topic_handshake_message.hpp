#pragma once

#include "corvane/core/identifier.hpp"
#include "platform/cbor/tagged.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace corvane::sync {

namespace topic_handshake_message {

/// The initiator names the topic it wants to sync.
struct Topic {
    static constexpr std::string_view tag = "Topic";
    core::Topic topic;
    bool operator==(const Topic&) const = default;
};

/// The acceptor's answer, and the initiator's confirmation.
struct Done {
    static constexpr std::string_view tag = "Done";
    bool operator==(const Done&) const = default;
};

} // namespace topic_handshake_message

/// The one message of the handshake that opens every sync connection.
struct TopicHandshakeMessage
    : std::variant<topic_handshake_message::Topic, topic_handshake_message::Done> {
    using Variant = variant;
    using Variant::Variant;
    static constexpr std::string_view name = "TopicHandshakeMessage";

    /// "Done", or "Topic" with the topic's debug form in parentheses.
    std::string debug() const;
};

} // namespace corvane::sync

template <> struct platform::cbor::Codec<corvane::sync::topic_handshake_message::Topic> {
    static void write(Writer& writer, const corvane::sync::topic_handshake_message::Topic& value) {
        cbor::write(writer, value.topic);
    }
    static Result<corvane::sync::topic_handshake_message::Topic, DecodeError> read(Reader& reader) {
        auto topic = cbor::read<corvane::core::Topic>(reader);
        if (!topic)
            return std::unexpected(topic.error());
        return corvane::sync::topic_handshake_message::Topic{*topic};
    }
};

template <>
struct platform::cbor::Codec<corvane::sync::TopicHandshakeMessage>
    : AdjacentlyTaggedCodec<corvane::sync::TopicHandshakeMessage> {};

template <>
struct fmt::formatter<corvane::sync::TopicHandshakeMessage> : fmt::formatter<std::string_view> {
    auto format(const corvane::sync::TopicHandshakeMessage& message,
                fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(message.debug(), context);
    }
};
