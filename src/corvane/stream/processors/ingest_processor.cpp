/*
 * Carries a batch of records through the ingest: `look_up` moves the items out of their records,
 * `verify` completes the checks on them, and `store` writes what is left open and moves the items
 * back. Between the first and the last step the records are hollow, and only the `Checked` passed
 * along holds their operations. Items, outcomes and results belong to records by index, so no step
 * may reorder or drop one.
 */
#include "corvane/stream/processors/ingest_processor.hpp"

#include <algorithm>

namespace corvane::stream {

IngestProcessor::IngestProcessor(store::SqliteStore store, std::size_t verification_threads)
    : store_(std::move(store)),
      verifiers_(std::make_unique<platform::runtime::WorkerPool>(verification_threads)) {}

// After one success the same connection is lent out on every call. The pointer leads into the
// member, so it must not outlive the processor.
store::SqliteStore::ThreadConnection* IngestProcessor::opened(Connection& connection) {
    if (!connection) {
        if (auto opening = store_.thread_connection())
            connection.emplace(*std::move(opening));
    }
    return connection ? &*connection : nullptr;
}

platform::runtime::Task<IngestProcessor::Checked>
IngestProcessor::look_up(std::vector<ProcessedRecord> batch) {
    // The items go to the ingest and come back: moving them costs no copy of an operation.
    Checked checked{std::move(batch), {}, {}};
    checked.items.reserve(checked.records.size());
    for (auto& record : checked.records)
        checked.items.push_back(std::move(record.item()));
    checked.checking =
        co_await look_up_operations(store_, checked.items, opened(look_up_connection_));
    co_return checked;
}

platform::runtime::Task<IngestProcessor::Checked> IngestProcessor::verify(Checked looked_up) {
    co_await verify_operations(looked_up.items, looked_up.checking, verifiers_.get());
    co_return looked_up;
}

// An empty batch counts as settled, since `all_of` over nothing is true.
bool IngestProcessor::settled(const Checked& checked) {
    return std::ranges::all_of(checked.checking.outcomes,
                               [](const auto& outcome) { return outcome.has_value(); });
}

platform::runtime::Task<std::vector<ProcessedRecord>> IngestProcessor::store(Checked checked) {
    // Asked before the outcomes are moved away below, as `settled` reads them.
    auto* connection = settled(checked) ? nullptr : opened(store_connection_);
    auto results = co_await store_checked(store_, checked.items,
                                          std::move(checked.checking.outcomes), connection);
    auto& records = checked.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Put back on failure too, because the record reads its operation, topic and log id from
        // the item.
        records[i].item() = std::move(checked.items[i]);
        if (results[i]) {
            records[i].set_ingest_outcome(
                ingest_outcome::Completed{*results[i] == Ingested::Stored});
        } else {
            records[i].set_ingest_outcome(ingest_outcome::Failed{std::move(results[i].error())});
        }
    }
    co_return std::move(records);
}

} // namespace corvane::stream
