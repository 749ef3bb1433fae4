#include "corvane/sync/protocols/topic_log_sync.hpp"

#include "corvane/sync/protocols/live_mode_side.hpp"
#include "platform/runtime/ready_watch.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/time.hpp"

#include <boost/asio/this_coro.hpp>

namespace corvane::sync {
namespace {

using platform::Result;
using platform::runtime::QueueReceiver;
using platform::runtime::QueueSender;
using platform::runtime::Task;
using Outcome = Result<void, TopicLogSyncError>;
namespace error = topic_log_sync_error;

const TopicLogSyncError event_send_failed = error::Channel{sync_channel_error::EventSend{}};

bool event_channel_failed(const Outcome& outcome) {
    if (outcome)
        return false;
    const auto* channel = outcome.error().get_if<error::Channel>();
    return channel && channel->error.is<sync_channel_error::EventSend>();
}

bool emit(const SyncEventSender& events, SyncEvent event) {
    return events.send(std::move(event)).has_value();
}

/// Hands everything the stream yields to live mode's loop, up to and including its end or
/// failure, so that the loop can wait for the stream and the live channel at once without
/// ever cutting a read short.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): live_mode joins it
Task<void> pump(TopicLogSyncReader& reader, QueueSender<LiveReceived> out) {
    for (;;) {
        auto next = co_await reader.next();
        const bool last = !next || !*next;
        if (!co_await out.send(std::move(next)) || last)
            co_return;
    }
}

/// The live loop: the live channel before the peer's messages, until live mode ends.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Outcome> live_mode(LiveModeSide& side, QueueReceiver<LiveItem>& live,
                        TopicLogSyncWriter& writer, TopicLogSyncReader& reader,
                        const SyncEventSender& events) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto [to_loop, from_stream] = platform::runtime::make_bounded_queue<LiveReceived>(1);
    auto watch = std::make_shared<platform::runtime::ReadyWatch>();
    live.watch_with(watch);
    from_stream.watch_with(watch);
    auto pumping = platform::runtime::TaskHandle::spawn(co_await boost::asio::this_coro::executor,
                                                        pump(reader, std::move(to_loop)));
    bool live_open = true;
    Outcome outcome;
    for (;;) {
        if (live_open)
            co_await watch->wait_until([&] { return live.readiness() || from_stream.readiness(); });
        if (live_open && live.readiness()) {
            auto item = co_await live.receive();
            if (!item) {
                live_open = false; // no more senders: the session goes on until the peer ends it
                continue;
            }
            auto message = side.live_item(*std::move(item));
            if (!message)
                continue;
            if (auto sent = co_await send_topic_log_sync_message(writer, *message); !sent) {
                outcome = std::unexpected(
                    error::Channel{sync_channel_error::MessageSink{sent.error().debug()}});
                break;
            }
            continue;
        }
        auto received = co_await from_stream.receive();
        auto step = side.received(received ? *std::move(received) : LiveReceived{std::nullopt});
        if (auto* emit_step = std::get_if<live_step::Emit>(&step)) {
            if (!emit(events, std::move(emit_step->event))) {
                outcome = std::unexpected(event_send_failed);
                break;
            }
        } else if (auto* finish = std::get_if<live_step::Finish>(&step)) {
            outcome = std::move(finish->outcome);
            break;
        }
    }
    pumping.abort();
    co_await pumping.join();
    co_return outcome;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Outcome> close(TopicLogSyncWriter& writer) {
    if (auto closed = co_await writer.close(); !closed)
        co_return std::unexpected(
            error::Channel{sync_channel_error::MessageSink{closed.error().debug()}});
    co_return Outcome{};
}

/// After a failed initial sync: the failure is reported, then the stream is finished.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Outcome> end_initial_sync(TopicLogSyncError failure, const SyncEventSender& events,
                               TopicLogSyncWriter& writer) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    Outcome outcome = std::unexpected(failure);
    if (!emit(events, sync_event::SyncFailed{failure.message()}))
        outcome = std::unexpected(event_send_failed);
    if (auto closed = co_await close(writer); !closed)
        outcome = std::unexpected(closed.error());
    co_return outcome;
}

/// After live mode or an initial sync without it: the stream is finished, then the outcome is
/// reported, unless the event channel is what failed.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Outcome> end_session(Outcome outcome, const SyncCounters& counters,
                          const SyncEventSender& events, TopicLogSyncWriter& writer) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    if (auto closed = co_await close(writer); !closed)
        co_return closed;
    if (event_channel_failed(outcome))
        co_return outcome;
    SyncEvent last = outcome ? SyncEvent(sync_event::SyncFinished{counters})
                             : SyncEvent(sync_event::SyncFailed{outcome.error().message()});
    if (!emit(events, std::move(last)))
        co_return std::unexpected(event_send_failed);
    co_return outcome;
}

} // namespace

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Outcome> TopicLogSync::run(TopicLogSyncConfig config, TopicLogSyncWriter& writer,
                                TopicLogSyncReader& reader) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    const core::LogId log_id(core::Hash::digest(config.topic.as_bytes()).as_bytes());
    auto logs =
        co_await config.store.on_pool([&topic = config.topic](store::StoreConnection& connection) {
            return connection.get_topic_logs(topic);
        });
    if (!logs)
        co_return std::unexpected(error::TopicStore{logs.error().message()});

    auto initial = co_await platform::runtime::with_timeout(
        LogSync::run({*std::move(logs), log_id, config.seen_capacity}, config.store,
                     *config.verifiers, config.events, writer, reader),
        config.initial_sync_timeout);
    if (!initial)
        co_return co_await end_initial_sync(error::InitialSyncTimedOut{}, config.events, writer);
    if (!*initial)
        co_return co_await end_initial_sync(error::Sync{initial->error()}, config.events, writer);

    LiveModeSide side(**std::move(initial), log_id);
    if (!emit(config.events, sync_event::InitialSyncFinished{side.counters()}))
        co_return co_await end_session(std::unexpected(event_send_failed), side.counters(),
                                       config.events, writer);
    Outcome outcome;
    if (config.live) {
        if (!emit(config.events, sync_event::LiveModeStarted{})) {
            outcome = std::unexpected(event_send_failed);
        } else {
            outcome = co_await live_mode(side, *config.live, writer, reader, config.events);
        }
        config.live.reset(); // its senders learn at once that this session takes no more
    }
    co_return co_await end_session(std::move(outcome), side.counters(), config.events, writer);
}

} // namespace corvane::sync
