/*
 * Keeps a topic's acknowledgement cursor in the store and plans from it what a stream replays.
 * `ack_all` raises the cursor for operations of this topic, while `prepare` reads the topic's log
 * heights, loads or replaces the cursor and passes both to `plan_replay`. Both hold a permit of
 * `lock_` while they work on the store, so an acknowledgement cannot slip in between the steps of
 * a `prepare` under the same lock. The cursor is stored under the topic's hex text.
 */
#include "corvane/node/streams/acked_stream.hpp"

#include "corvane/core/topic_log.hpp"

namespace corvane::node::streams {
namespace {

using platform::Result;
using platform::runtime::Task;

AckedStreamError store_query(store::SqliteError error) {
    return acked_stream_error::StoreQuery{std::move(error)};
}

/// Where one acknowledgement raises the cursor to.
struct Position {
    core::VerifyingKey author;
    core::LogId log_id;
    std::uint64_t seq_num;
};

} // namespace

// Tries to get a connection to be reused for the cursor's writes. A failure is not reported here:
// `connection_` stays empty, and the writes then pass a null pointer to `transaction_on`.
AckedStream::AckedStream(core::Topic topic, store::SqliteStore store)
    : name_(topic.to_hex()), store_(std::move(store)), topic_(topic) {
    if (auto opened = store_.thread_connection())
        connection_ = std::make_shared<store::SqliteStore::ThreadConnection>(*std::move(opened));
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<void, AckedStreamError>> AckedStream::ack(const core::Operation& operation) const {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return (co_await ack_all({&operation})).front();
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::vector<Result<void, AckedStreamError>>>
AckedStream::ack_all(const std::vector<const core::Operation*>& operations) const {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    const auto log_id = core::topic_log_id(topic_);
    // One result per operation, at the same index, each starting as success; the single `ack`
    // relies on this when it takes the front one.
    std::vector<Result<void, AckedStreamError>> results(operations.size());
    std::vector<Position> raised;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const auto& header = operations[i]->header;
        // An operation of another log fails alone and does not hold back the rest. For operations
        // A, B and C with only B from another topic, `raised` gets the positions of A and C, and
        // B's result is `DifferentTopic`.
        if (header.extensions.log_id != log_id)
            results[i] = std::unexpected(acked_stream_error::DifferentTopic{topic_.to_hex()});
        else
            raised.push_back({header.verifying_key, log_id, header.seq_num});
    }
    // With nothing to raise, whether the input was empty or all from other topics, neither the
    // lock nor a transaction is taken.
    if (raised.empty())
        co_return results;
    const auto permit = co_await lock_.acquire();
    auto store = store_; // copies share the store's pool and its one transaction
    const auto connection = connection_;
    // The lambda may refer to `raised` because the transaction is awaited here, which keeps this
    // coroutine's frame alive until it is done.
    auto written = co_await store.transaction_on(
        connection.get(),
        [name = name_, &raised](store::Transaction& transaction) -> store::StoreResult<void> {
            // Read inside the same transaction that writes it back, so the new positions are added
            // to the stored cursor and not to an older copy. All positions go in with one write.
            auto cursor = transaction.select_cursor(name);
            if (!cursor)
                return std::unexpected(cursor.error());
            for (const auto& position : raised)
                cursor->acknowledge(position.author, position.log_id, position.seq_num);
            return transaction.upsert_cursor(*cursor);
        });
    // The positions share one transaction, so its failure counts for each of them. Results that
    // already hold an error keep it: in the example above, A and C become `StoreQuery` while B
    // stays `DifferentTopic`.
    if (!written) {
        for (auto& result : results) {
            if (result)
                result = std::unexpected(store_query(written.error()));
        }
    }
    co_return results;
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<void, AckedStreamError>> AckedStream::ack(const stream::ProcessedRecord& record) const {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return co_await ack(record.operation());
}

// The permit is held to the end, across the reading of the heights and the choice of the cursor.
// `choose_cursor`, `load_cursor` and `save_cursor` take no permit of their own and count on this
// one.
Task<Result<ReplayPlan, AckedStreamError>> AckedStream::prepare(StreamFrom from) const {
    const auto permit = co_await lock_.acquire();
    auto store = store_;
    auto heights = co_await store.on_pool(
        [topic = topic_](store::StoreConnection& connection) -> store::StoreResult<TopicHeights> {
            auto logs = connection.get_topic_logs(topic);
            if (!logs)
                return std::unexpected(logs.error());
            TopicHeights heights;
            for (const auto& [author, log_ids] : *logs) {
                auto latest = connection.get_log_heights(author, log_ids);
                if (!latest)
                    return std::unexpected(latest.error());
                // Authors without any height are left out, so the plan is made only from logs that
                // have one.
                if (!latest->empty())
                    heights.emplace(author, *std::move(latest));
            }
            return heights;
        });
    // Returning before the cursor is chosen matters: a failed read of the heights leaves the
    // stored cursor as it was, even when `from` would have replaced it.
    if (!heights)
        co_return std::unexpected(store_query(heights.error()));
    auto cursor = co_await choose_cursor(std::move(from));
    if (!cursor)
        co_return std::unexpected(cursor.error());
    co_return plan_replay(*heights, cursor->state);
}

// `Start` and `Cursor` write to the store at once: `Start` replaces the topic's saved progress
// with an empty cursor, `Cursor` with the one given. Only `Frontier` leaves the saved cursor alone
// and continues from it.
Task<Result<store::Cursor, AckedStreamError>> AckedStream::choose_cursor(StreamFrom from) const {
    if (std::holds_alternative<stream_from::Start>(from))
        co_return co_await save_cursor(store::Cursor{name_, {}});
    if (std::holds_alternative<stream_from::Frontier>(from))
        co_return co_await load_cursor();
    co_return co_await save_cursor(std::get<stream_from::Cursor>(std::move(from)).cursor);
}

Task<Result<store::Cursor, AckedStreamError>> AckedStream::load_cursor() const {
    auto store = store_;
    auto cursor = co_await store.on_pool([name = name_](store::StoreConnection& connection) {
        return connection.select_cursor(name);
    });
    if (!cursor)
        co_return std::unexpected(store_query(cursor.error()));
    co_return *std::move(cursor);
}

Task<Result<store::Cursor, AckedStreamError>> AckedStream::save_cursor(store::Cursor cursor) const {
    // A cursor given by the caller may belong to another topic; storing it would write under that
    // other name, so it is refused before the store is touched.
    if (cursor.name != name_)
        co_return std::unexpected(acked_stream_error::CursorNameMismatch{cursor.name, name_});
    auto store = store_;
    const auto connection = connection_;
    auto written =
        co_await store.transaction_on(connection.get(), [cursor](store::Transaction& transaction) {
            return transaction.upsert_cursor(cursor);
        });
    if (!written)
        co_return std::unexpected(store_query(written.error()));
    co_return cursor;
}

} // namespace corvane::node::streams
