#pragma once

#include "corvane/sync/protocols/framed_reader.hpp"
#include "corvane/sync/protocols/framed_writer.hpp"
#include "corvane/sync/protocols/log_sync_message.hpp"
#include "corvane/sync/protocols/message_channel_cases.hpp"
#include "corvane/sync/protocols/topic_log_sync_message.hpp"
#include "platform/base/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace corvane::sync {

namespace sync_channel_error {
using message_channel::MessageSink;
using message_channel::MessageStream;
struct EventSend {
    static constexpr std::string_view name = "EventSend";
    static constexpr std::string_view text = "no active receivers for broadcast";
};
} // namespace sync_channel_error

/// Why a sync protocol could not use its stream or its event channel.
class SyncChannelError
    : public platform::ErrorOf<sync_channel_error::MessageSink, sync_channel_error::MessageStream,
                               sync_channel_error::EventSend> {
public:
    using ErrorOf::ErrorOf;
};

using TopicLogSyncReader = FramedReader<TopicLogSyncMessage>;
using TopicLogSyncWriter = FramedWriter<TopicLogSyncMessage>;

/// Sends `message` wrapped as a sync message of the topic log sync.
platform::runtime::Task<platform::Result<void, SyncChannelError>>
send_log_sync_message(TopicLogSyncWriter& writer, LogSyncMessage message);

/// The next message of the initial sync, or `std::nullopt` at the end of the stream. A live or
/// close message has no place in the initial sync and fails it.
platform::runtime::Task<platform::Result<std::optional<LogSyncMessage>, SyncChannelError>>
recv_topic_log_sync_message(TopicLogSyncReader& reader);

/// Sends `message` as it is.
platform::runtime::Task<platform::Result<void, CborCodecError>>
send_topic_log_sync_message(TopicLogSyncWriter& writer, const TopicLogSyncMessage& message);

} // namespace corvane::sync
