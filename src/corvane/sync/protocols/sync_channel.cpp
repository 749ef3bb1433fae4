#include "corvane/sync/protocols/sync_channel.hpp"

namespace corvane::sync {

using platform::runtime::Task;

Task<platform::Result<void, SyncChannelError>> send_log_sync_message(TopicLogSyncWriter& writer,
                                                                     LogSyncMessage message) {
    auto sent = co_await writer.send(topic_log_sync_message::Sync{std::move(message)});
    if (!sent)
        co_return std::unexpected(sync_channel_error::MessageSink{sent.error().debug()});
    co_return platform::Result<void, SyncChannelError>{};
}

Task<platform::Result<std::optional<LogSyncMessage>, SyncChannelError>>
recv_topic_log_sync_message(TopicLogSyncReader& reader) {
    auto next = co_await reader.next();
    if (!next)
        co_return std::unexpected(sync_channel_error::MessageStream{next.error().debug()});
    if (!*next)
        co_return std::nullopt;
    auto* sync = std::get_if<topic_log_sync_message::Sync>(&**next);
    if (!sync) {
        co_return std::unexpected(
            sync_channel_error::MessageStream{"non-protocol message received"});
    }
    co_return std::move(sync->message);
}

Task<platform::Result<void, CborCodecError>>
send_topic_log_sync_message(TopicLogSyncWriter& writer, const TopicLogSyncMessage& message) {
    co_return co_await writer.send(message);
}

} // namespace corvane::sync
