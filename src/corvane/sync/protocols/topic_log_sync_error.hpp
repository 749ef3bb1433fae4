#pragma once

#include "corvane/core/validation.hpp"
#include "corvane/sync/protocols/log_sync_error.hpp"
#include "corvane/sync/protocols/sync_channel.hpp"
#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace corvane::sync {

namespace topic_log_sync_error {
struct Sync {
    static constexpr std::string_view name = "Sync";
    static constexpr std::string_view text = "{}";
    LogSyncError error;
};
struct TopicStore {
    static constexpr std::string_view name = "TopicStore";
    static constexpr std::string_view text = "topic store error: {}";
    std::string reason;
};
struct UnexpectedProtocolMessage {
    static constexpr std::string_view name = "UnexpectedProtocolMessage";
    static constexpr std::string_view text = "unexpected protocol message: {}";
    std::string message;
};
struct Channel {
    static constexpr std::string_view name = "Channel";
    static constexpr std::string_view text = "{}";
    SyncChannelError error;
};
struct UnexpectedStreamClosure {
    static constexpr std::string_view name = "UnexpectedStreamClosure";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "remote unexpectedly closed stream in live-mode";
};
struct DecodeMessage {
    static constexpr std::string_view name = "DecodeMessage";
    static constexpr std::string_view text = "{}";
    std::string reason;
};
/// A peer that keeps the initial sync open without finishing it holds the session's resources.
struct InitialSyncTimedOut {
    static constexpr std::string_view name = "InitialSyncTimedOut";
    static constexpr std::string_view text = "initial sync did not finish within its time limit";
};
/// As in the initial sync: a forged operation is not passed on, and its sender is dropped.
struct InvalidOperation {
    static constexpr std::string_view name = "InvalidOperation";
    static constexpr std::string_view text = "live mode received invalid operation: {}";
    core::OperationError error;
};
} // namespace topic_log_sync_error

/// Why a topic log sync failed.
class TopicLogSyncError
    : public platform::ErrorOf<
          topic_log_sync_error::Sync, topic_log_sync_error::TopicStore,
          topic_log_sync_error::UnexpectedProtocolMessage, topic_log_sync_error::Channel,
          topic_log_sync_error::UnexpectedStreamClosure, topic_log_sync_error::DecodeMessage,
          topic_log_sync_error::InitialSyncTimedOut, topic_log_sync_error::InvalidOperation> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace corvane::sync
