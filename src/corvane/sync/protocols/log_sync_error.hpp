/*
 * Defines the ways an initial sync of logs can fail, one struct each, and joins them into the
 * single error type that the sync's steps return. Each struct pairs a fixed name with a message
 * text, and a case holds a data member exactly where its text has a `{}` to fill.
 */
#pragma once

#include "corvane/core/validation.hpp"
#include "platform/base/error.hpp"
#include "platform/cbor/errors.hpp"

#include <string>
#include <string_view>

namespace corvane::sync {

namespace log_sync_error {
// Given for an operation whose header bytes do not decode. The text is the decode error's own,
// with nothing added.
struct Decode {
    static constexpr std::string_view name = "Decode";
    static constexpr std::string_view text = "{}";
    platform::cbor::DecodeError error;
};
struct LogStore {
    static constexpr std::string_view name = "LogStore";
    static constexpr std::string_view text = "log store error: {}";
    std::string reason;
};
struct OperationStore {
    static constexpr std::string_view name = "OperationStore";
    static constexpr std::string_view text = "operation store error: {}";
    std::string reason;
};
struct BroadcastSend {
    static constexpr std::string_view name = "BroadcastSend";
    static constexpr std::string_view text = "no active receivers when broadcasting";
};
struct MessageSink {
    static constexpr std::string_view name = "MessageSink";
    static constexpr std::string_view text = "log sync error sending on message sink: {}";
    std::string reason;
};
// `LogSyncSide::expect` fills `reason` with the debug form of the channel's error.
struct MessageStream {
    static constexpr std::string_view name = "MessageStream";
    static constexpr std::string_view text = "log sync error receiving from message stream: {}";
    std::string reason;
};
// The stream ended where a message was still due, which is kept apart from a stream that failed.
struct UnexpectedStreamClosure {
    static constexpr std::string_view name = "UnexpectedStreamClosure";
    static constexpr std::string_view text =
        "remote unexpectedly closed stream during initial sync";
};
// `message` holds the short name, not the content: a second `Have` during the exchange ends the
// text with "have".
struct UnexpectedMessage {
    static constexpr std::string_view name = "UnexpectedMessage";
    static constexpr std::string_view text = "log sync received unexpected protocol message: {}";
    std::string message;
};
/// A forged or damaged operation: nothing of it is passed on, and the peer that sent it is not
/// trusted with the rest of the session.
struct InvalidOperation {
    static constexpr std::string_view name = "InvalidOperation";
    static constexpr std::string_view text = "log sync received invalid operation: {}";
    core::OperationError error;
};
} // namespace log_sync_error

/// Why an initial sync of logs failed.
class LogSyncError
    : public platform::ErrorOf<
          log_sync_error::Decode, log_sync_error::LogStore, log_sync_error::OperationStore,
          log_sync_error::BroadcastSend, log_sync_error::MessageSink, log_sync_error::MessageStream,
          log_sync_error::UnexpectedStreamClosure, log_sync_error::UnexpectedMessage,
          log_sync_error::InvalidOperation> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace corvane::sync
