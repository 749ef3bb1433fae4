#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/base/bytes.hpp"
#include "platform/cbor/fields.hpp"
#include "platform/cbor/tagged.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <variant>

namespace corvane::sync {

/// The highest sequence number held of each log, by author and log id, both in byte order.
using LogHeights = std::map<core::VerifyingKey, std::map<core::LogId, std::uint64_t>>;

namespace log_sync_message {

/// How far the sender holds each of its logs.
struct Have {
    static constexpr std::string_view tag = "Have";
    LogHeights heights;
    bool operator==(const Have&) const = default;
};

/// How much the sender is about to send.
struct PreSync {
    static constexpr std::string_view tag = "PreSync";
    std::uint64_t total_operations = 0;
    std::uint64_t total_bytes = 0;

    static constexpr auto fields =
        std::tuple{platform::cbor::Field{"total_operations", &PreSync::total_operations},
                   platform::cbor::Field{"total_bytes", &PreSync::total_bytes}};
    // Fixed text: callers rely on it.
    static constexpr std::string_view expected = "struct variant LogSyncMessage::PreSync";
    bool operator==(const PreSync&) const = default;
};

/// One operation of the initial sync: the header's bytes as stored, and the body.
struct Operation {
    static constexpr std::string_view tag = "Operation";
    platform::Bytes header;
    std::optional<platform::Bytes> body;
    bool operator==(const Operation&) const = default;
};

/// The sender has sent everything.
struct Done {
    static constexpr std::string_view tag = "Done";
    bool operator==(const Done&) const = default;
};

} // namespace log_sync_message

/// A message of the initial sync of logs, carried inside `TopicLogSyncMessage`.
struct LogSyncMessage : std::variant<log_sync_message::Have, log_sync_message::PreSync,
                                     log_sync_message::Operation, log_sync_message::Done> {
    using Variant = variant;
    using Variant::Variant;
    static constexpr std::string_view name = "LogSyncMessage";

    /// The name that error texts use: "have", "pre_sync", "operation" or "done".
    std::string_view short_name() const;
};

} // namespace corvane::sync

template <> struct platform::cbor::Codec<corvane::sync::log_sync_message::Have> {
    static void write(Writer& writer, const corvane::sync::log_sync_message::Have& have);
    static Result<corvane::sync::log_sync_message::Have, DecodeError> read(Reader& reader);
};

template <>
struct platform::cbor::Codec<corvane::sync::log_sync_message::PreSync>
    : FieldsCodec<corvane::sync::log_sync_message::PreSync> {};

template <> struct platform::cbor::Codec<corvane::sync::log_sync_message::Operation> {
    static void write(Writer& writer, const corvane::sync::log_sync_message::Operation& operation);
    static Result<corvane::sync::log_sync_message::Operation, DecodeError> read(Reader& reader);
};

template <>
struct platform::cbor::Codec<corvane::sync::LogSyncMessage>
    : AdjacentlyTaggedCodec<corvane::sync::LogSyncMessage> {};
