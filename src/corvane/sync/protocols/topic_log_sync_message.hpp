/*
 * Defines the three messages of a topic's sync stream and how they turn into CBOR.
 * `TopicLogSyncMessage` is a variant over them, and its codec derives from the adjacently tagged
 * one, which deals with the choice of case. The codecs for `Sync` and `Live` deal only with the
 * content of their own case.
 */
#pragma once

#include "corvane/core/header.hpp"
#include "corvane/sync/protocols/log_sync_message.hpp"
#include "platform/base/bytes.hpp"
#include "platform/cbor/tagged.hpp"

#include <optional>
#include <string_view>
#include <variant>

namespace corvane::sync {

namespace topic_log_sync_message {

/// A message of the initial sync.
struct Sync {
    static constexpr std::string_view tag = "Sync";
    LogSyncMessage message;
    bool operator==(const Sync&) const = default;
};

/// One operation of live mode: the structured header, and the body.
struct Live {
    static constexpr std::string_view tag = "Live";
    core::Header header;
    // Absent and empty are different values: a `Live` without a body does not equal one whose body
    // holds zero bytes.
    std::optional<platform::Bytes> body;
    bool operator==(const Live&) const = default;
};

/// The sender ends live mode.
struct Close {
    static constexpr std::string_view tag = "Close";
    // With no fields to compare, two `Close` values are equal at all times.
    bool operator==(const Close&) const = default;
};

} // namespace topic_log_sync_message

/// Everything two nodes exchange on a topic's sync stream after the handshake.
struct TopicLogSyncMessage
    : std::variant<topic_log_sync_message::Sync, topic_log_sync_message::Live,
                   topic_log_sync_message::Close> {
    using Variant = variant;
    using Variant::Variant;
    static constexpr std::string_view name = "TopicLogSyncMessage";
};

} // namespace corvane::sync

// Adds no wrapper of its own: the content is the encoding of the inner `LogSyncMessage`, and a
// decode error from it is passed on unchanged.
template <> struct platform::cbor::Codec<corvane::sync::topic_log_sync_message::Sync> {
    static void write(Writer& writer, const corvane::sync::topic_log_sync_message::Sync& sync) {
        cbor::write(writer, sync.message);
    }
    static Result<corvane::sync::topic_log_sync_message::Sync, DecodeError> read(Reader& reader) {
        auto message = cbor::read<corvane::sync::LogSyncMessage>(reader);
        if (!message)
            return std::unexpected(message.error());
        return corvane::sync::topic_log_sync_message::Sync{*std::move(message)};
    }
};

// Declared in the header so that other sources use this specialisation instead of the undefined
// primary template; the bodies are compiled separately.
template <> struct platform::cbor::Codec<corvane::sync::topic_log_sync_message::Live> {
    static void write(Writer& writer, const corvane::sync::topic_log_sync_message::Live& live);
    static Result<corvane::sync::topic_log_sync_message::Live, DecodeError> read(Reader& reader);
};

// Stands after the specialisations for `Sync` and `Live`, since an explicit specialisation must be
// declared before the first use that would instantiate it.
template <>
struct platform::cbor::Codec<corvane::sync::TopicLogSyncMessage>
    : AdjacentlyTaggedCodec<corvane::sync::TopicLogSyncMessage> {};
