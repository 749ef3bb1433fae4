/*
 * Moves topic log sync messages over a framed stream and turns its failures into the sync error
 * type. The initial sync deals in bare log sync messages, which travel wrapped in the `Sync` case.
 * Live mode sends its messages through the last function, which leaves the codec error for its
 * caller to wrap.
 */
#include "corvane/sync/protocols/sync_channel.hpp"

namespace corvane::sync {

using platform::runtime::Task;

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<platform::Result<void, SyncChannelError>> send_log_sync_message(TopicLogSyncWriter& writer,
                                                                     LogSyncMessage message) {
    auto sent = co_await writer.send(topic_log_sync_message::Sync{std::move(message)});
    if (!sent)
        co_return std::unexpected(sync_channel_error::MessageSink{sent.error().debug()});
    co_return platform::Result<void, SyncChannelError>{};
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<platform::Result<std::optional<LogSyncMessage>, SyncChannelError>>
recv_topic_log_sync_message(TopicLogSyncReader& reader) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto next = co_await reader.next();
    if (!next)
        co_return std::unexpected(sync_channel_error::MessageStream{next.error().debug()});
    // The result holds an optional: the test above catches a failed read, this one a stream that
    // ended, which is no error here.
    if (!*next)
        co_return std::nullopt;
    auto* sync = std::get_if<topic_log_sync_message::Sync>(&**next);
    if (!sync) {
        co_return std::unexpected(
            sync_channel_error::MessageStream{"non-protocol message received"});
    }
    // `sync` points into `next`, which is local, so the message can be moved out.
    co_return std::move(sync->message);
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<platform::Result<void, CborCodecError>>
send_topic_log_sync_message(TopicLogSyncWriter& writer, const TopicLogSyncMessage& message) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return co_await writer.send(message);
}

} // namespace corvane::sync
