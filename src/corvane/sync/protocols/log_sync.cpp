#include "corvane/sync/protocols/log_sync.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <exception>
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

/// Reads the peer's operations until its `Done`, emitting each new one.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> receive_all(LogSyncSide& side, TopicLogSyncReader& reader,
                       const SyncEventSender& events) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    while (side.receiving()) {
        auto event = side.received(co_await recv_topic_log_sync_message(reader));
        if (!event)
            co_return std::unexpected(event.error());
        if (*event) {
            if (auto emitted = emit(events, std::move(**event)); !emitted)
                co_return emitted;
        }
    }
    co_return Step{};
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
                    if (auto sent = co_await send(writer, side.sending(std::move(operation)));
                        !sent)
                        co_return sent;
                }
                if (batch->size() < LogSync::send_batch)
                    break;
            }
        }
    }
    if (auto done = side.finish_sending())
        co_return co_await send(writer, *std::move(done));
    co_return Step{};
}

/// Thrown by one half of the exchange once it has failed, so that the other half is cancelled.
struct HalfFailed {};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> stop_on_failure(Task<Step> half, std::optional<LogSyncError>& failure) {
    auto outcome = co_await std::move(half);
    if (!outcome) {
        failure = outcome.error();
        throw HalfFailed{};
    }
}

/// Both halves of the exchange at once; the first failure ends the other half.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Step> exchange(LogSyncSide& side, store::SqliteStore& store, const SyncEventSender& events,
                    TopicLogSyncWriter& writer, TopicLogSyncReader& reader) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    using namespace boost::asio::experimental::awaitable_operators;
    std::optional<LogSyncError> failure;
    try {
        co_await (stop_on_failure(receive_all(side, reader, events), failure) &&
                  stop_on_failure(send_all(side, store, writer), failure));
    } catch (...) {
        if (!failure)
            throw; // the run itself was cancelled
    }
    if (failure)
        co_return std::unexpected(*std::move(failure));
    co_return Step{};
}

} // namespace

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Outcome> LogSync::run(LogSyncConfig config, store::SqliteStore& store,
                           const SyncEventSender& events, TopicLogSyncWriter& writer,
                           TopicLogSyncReader& reader) {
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

    if (auto exchanged = co_await exchange(side, store, events, writer, reader); !exchanged)
        co_return std::unexpected(exchanged.error());
    co_return std::move(side).outcome();
}

} // namespace corvane::sync
