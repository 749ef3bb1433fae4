#include "corvane/sync/protocols/log_sync.hpp"

#include "platform/runtime/bounded_queue.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <vector>

namespace corvane::sync {
namespace {

using platform::Result;
using platform::runtime::Task;
using Outcome = Result<LogSyncOutcome, LogSyncError>;
using Step = Result<void, LogSyncError>;

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> send(TopicLogSyncWriter& writer, LogSyncMessage message) {
    auto sent = co_await send_log_sync_message(writer, std::move(message));
    if (!sent)
        co_return std::unexpected(log_sync_error::MessageSink{sent.error().debug()});
    co_return Step{};
}

/// Queues `message` behind those before it, for a run of messages that one flush ends.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> write(TopicLogSyncWriter& writer, LogSyncMessage message) {
    auto written = co_await writer.write(topic_log_sync_message::Sync{std::move(message)});
    if (!written)
        co_return std::unexpected(log_sync_error::MessageSink{written.error().debug()});
    co_return Step{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> flush(TopicLogSyncWriter& writer) {
    auto flushed = co_await writer.flush();
    if (!flushed)
        co_return std::unexpected(log_sync_error::MessageSink{flushed.error().debug()});
    co_return Step{};
}

Step emit(const SyncEventSender& events, SyncEvent event) {
    if (!events.send(std::move(event)))
        return std::unexpected(log_sync_error::BroadcastSend{});
    return {};
}

/// The heights of every author that has stored operations, in one trip to the store.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<LogHeights, LogSyncError>> local_heights(store::SqliteStore& store,
                                                     const store::TopicLogs& logs) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto heights = co_await store.on_pool([&logs](store::StoreConnection& connection) {
        store::StoreResult<LogHeights> all;
        for (const auto& [author, log_ids] : logs) {
            auto found = connection.get_log_heights(author, log_ids);
            if (!found)
                return store::StoreResult<LogHeights>(std::unexpected(found.error()));
            if (!found->empty())
                all->emplace(author, *std::move(found));
        }
        return all;
    });
    if (!heights)
        co_return std::unexpected(log_sync_error::LogStore{heights.error().message()});
    co_return *std::move(heights);
}

/// The size of every range to send, in the map's order, in one trip to the store.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<std::vector<std::optional<store::LogSize>>, LogSyncError>>
range_sizes(store::SqliteStore& store, const ToSendMap& to_send) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    using Sizes = std::vector<std::optional<store::LogSize>>;
    auto sizes = co_await store.on_pool([&to_send](store::StoreConnection& connection) {
        store::StoreResult<Sizes> all;
        for (const auto& [author, ranges] : to_send) {
            for (const auto& [log_id, range] : ranges) {
                auto size = connection.get_log_size(author, log_id, range.from, range.to);
                if (!size)
                    return store::StoreResult<Sizes>(std::unexpected(size.error()));
                all->push_back(*size);
            }
        }
        return all;
    });
    if (!sizes)
        co_return std::unexpected(log_sync_error::OperationStore{sizes.error().message()});
    co_return *std::move(sizes);
}

/// Thrown by one half of a pair of tasks once it has failed, so that the other is cancelled.
struct HalfFailed {};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> stop_on_failure(Task<Step> half, std::optional<LogSyncError>& failure) {
    auto outcome = co_await std::move(half);
    if (!outcome) {
        failure = outcome.error();
        throw HalfFailed{};
    }
}

/// As `stop_on_failure`, but the other half goes on.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> note_failure(Task<Step> half, std::optional<LogSyncError>& failure) {
    if (auto outcome = co_await std::move(half); !outcome)
        failure = outcome.error();
}

/// Awaits both halves of a pair, joined by `&&`: the failure the last of them noted, if any.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> outcome_of(Task<void> halves, std::optional<LogSyncError>& failure) {
    try {
        co_await std::move(halves);
    } catch (...) {
        // The half that failed noted why and threw, and the other one may have thrown as it was
        // cancelled; without a failure noted, it is the run itself that was cancelled.
        if (!failure)
            throw;
    }
    if (failure)
        co_return std::unexpected(*std::move(failure));
    co_return Step{};
}

/// Reads the peer's operations until its `Done`, handing each new one on to be checked.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> read_all(LogSyncSide& side, TopicLogSyncReader& reader,
                    platform::runtime::QueueSender<UncheckedOperation> to_check) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    // A local, not the parameter, so that the queue closes as this half returns, and the
    // checking half ends once it has checked what was read, not when this frame goes.
    const auto checking = std::move(to_check);
    while (side.receiving()) {
        auto read = side.received(co_await recv_topic_log_sync_message(reader));
        if (!read)
            co_return std::unexpected(read.error());
        if (*read && !co_await checking.send(**std::move(read)))
            co_return Step{}; // the checking half has failed and tells why
    }
    co_return Step{};
}

/// Checks the signatures of whatever has been read, up to `LogSync::check_batch` at a time side
/// by side on the verifiers, and emits each new operation in the order it was read.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> check_all(LogSyncSide& side, platform::runtime::QueueReceiver<UncheckedOperation> read,
                     platform::runtime::WorkerPool& verifiers, const SyncEventSender& events) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    using Checks = platform::Result<core::VerifiedOperation, core::OperationError>;
    std::vector<UncheckedOperation> batch;
    std::vector<std::optional<Checks>> checks;
    for (auto first = co_await read.receive(); first; first = co_await read.receive()) {
        batch.clear();
        batch.push_back(*std::move(first));
        while (batch.size() < LogSync::check_batch) {
            auto next = read.try_receive();
            if (!next)
                break;
            batch.push_back(*std::move(next));
        }
        checks.assign(batch.size(), std::nullopt);
        co_await verifiers.for_each(batch.size(), [&](std::size_t i) {
            checks[i].emplace(
                core::VerifiedOperation::check(std::move(batch[i].operation), side.log_id()));
        });
        for (std::size_t i = 0; i < batch.size(); ++i) {
            auto event = side.checked(batch[i].counters, *std::move(checks[i]));
            if (!event)
                co_return std::unexpected(event.error());
            if (*event) {
                if (auto emitted = emit(events, std::move(**event)); !emitted)
                    co_return emitted;
            }
        }
    }
    co_return Step{};
}

/// Receives the peer's operations until its `Done`: one half reads while the other checks what
/// was read, so that the signatures, the costliest step, are checked on every verifier at once
/// instead of one after another on this loop. A failed read still lets what was read before
/// it be checked and emitted; a failed check ends the reading.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> receive_all(LogSyncSide& side, TopicLogSyncReader& reader,
                       platform::runtime::WorkerPool& verifiers, const SyncEventSender& events) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    using namespace boost::asio::experimental::awaitable_operators;
    auto [to_check, read] =
        platform::runtime::make_bounded_queue<UncheckedOperation>(LogSync::read_ahead);
    // A failed check notes its failure after a failed read's: its operation came first.
    std::optional<LogSyncError> failure;
    co_return co_await outcome_of(
        note_failure(read_all(side, reader, std::move(to_check)), failure) &&
            stop_on_failure(check_all(side, std::move(read), verifiers, events), failure),
        failure);
}

/// Sends every range of the to-send map, a bounded batch from the store at a time, then
/// `Done`.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> send_all(LogSyncSide& side, store::SqliteStore& store, TopicLogSyncWriter& writer) {
    for (const auto& [author, ranges] : side.to_send()) {
        for (const auto& [log_id, range] : ranges) {
            std::optional<std::uint64_t> after = range.from;
            for (;;) {
                auto batch = co_await store.on_pool([&](store::StoreConnection& connection) {
                    return connection.get_log_range(author, log_id, after, range.to,
                                                    LogSync::send_batch);
                });
                if (!batch) {
                    co_return std::unexpected(
                        log_sync_error::OperationStore{batch.error().message()});
                }
                for (auto& operation : *batch) {
                    after = operation.header.seq_num;
                    if (auto written = co_await write(writer, side.sending(std::move(operation)));
                        !written)
                        co_return written;
                }
                // A flush a batch, not an operation: each waits for the stream to send.
                if (auto flushed = co_await flush(writer); !flushed)
                    co_return flushed;
                if (batch->size() < LogSync::send_batch)
                    break;
            }
        }
    }
    if (auto done = side.finish_sending())
        co_return co_await send(writer, *std::move(done));
    co_return Step{};
}

/// Both halves of the exchange at once; the first failure ends the other half.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> exchange(LogSyncSide& side, store::SqliteStore& store,
                    platform::runtime::WorkerPool& verifiers, const SyncEventSender& events,
                    TopicLogSyncWriter& writer, TopicLogSyncReader& reader) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    using namespace boost::asio::experimental::awaitable_operators;
    std::optional<LogSyncError> failure;
    co_return co_await outcome_of(
        stop_on_failure(receive_all(side, reader, verifiers, events), failure) &&
            stop_on_failure(send_all(side, store, writer), failure),
        failure);
}

} // namespace

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Outcome> LogSync::run(LogSyncConfig config, store::SqliteStore& store,
                           platform::runtime::WorkerPool& verifiers, const SyncEventSender& events,
                           TopicLogSyncWriter& writer, TopicLogSyncReader& reader) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    LogSyncSide side(config.log_id, config.seen_capacity);
    auto heights = co_await local_heights(store, config.logs);
    if (!heights)
        co_return std::unexpected(heights.error());
    if (auto sent = co_await send(writer, side.have(*std::move(heights))); !sent)
        co_return std::unexpected(sent.error());
    if (auto have = side.received_have(co_await recv_topic_log_sync_message(reader)); !have)
        co_return std::unexpected(have.error());

    auto sizes = co_await range_sizes(store, side.to_send());
    if (!sizes)
        co_return std::unexpected(sizes.error());
    if (auto sent = co_await send(writer, side.announce(*sizes)); !sent)
        co_return std::unexpected(sent.error());
    auto started = side.received_totals(co_await recv_topic_log_sync_message(reader));
    if (!started)
        co_return std::unexpected(started.error());
    if (auto emitted = emit(events, *std::move(started)); !emitted)
        co_return std::unexpected(emitted.error());

    if (auto exchanged = co_await exchange(side, store, verifiers, events, writer, reader);
        !exchanged)
        co_return std::unexpected(exchanged.error());
    co_return std::move(side).outcome();
}

} // namespace corvane::sync
