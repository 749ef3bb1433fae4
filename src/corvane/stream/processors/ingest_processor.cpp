#include "corvane/stream/processors/ingest_processor.hpp"

namespace corvane::stream {

IngestProcessor::IngestProcessor(store::SqliteStore store, std::size_t verification_threads)
    : store_(std::move(store)),
      verifiers_(std::make_unique<platform::runtime::WorkerPool>(verification_threads)) {}

store::SqliteStore::ThreadConnection* IngestProcessor::connection() {
    if (!connection_) {
        if (auto opened = store_.thread_connection())
            connection_.emplace(*std::move(opened));
    }
    return connection_ ? &*connection_ : nullptr;
}

platform::runtime::Task<IngestProcessor::Checked>
IngestProcessor::check(std::vector<ProcessedRecord> batch) {
    // The items go to the ingest and come back: moving them costs no copy of an operation.
    Checked checked{std::move(batch), {}, {}};
    checked.items.reserve(checked.records.size());
    for (auto& record : checked.records)
        checked.items.push_back(std::move(record.item()));
    checked.checks =
        co_await check_operations(store_, checked.items, verifiers_.get(), connection());
    co_return checked;
}

platform::runtime::Task<std::vector<ProcessedRecord>> IngestProcessor::store(Checked checked) {
    auto results =
        co_await store_checked(store_, checked.items, std::move(checked.checks), connection());
    auto& records = checked.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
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
