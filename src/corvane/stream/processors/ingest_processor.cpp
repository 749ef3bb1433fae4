#include "corvane/stream/processors/ingest_processor.hpp"

namespace corvane::stream {

IngestProcessor::IngestProcessor(store::SqliteStore store, std::size_t verification_threads)
    : store_(std::move(store)),
      verifiers_(std::make_unique<platform::runtime::WorkerPool>(verification_threads)) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<void> IngestProcessor::process(std::vector<ProcessedRecord>& batch) {
    // The items go to the ingest and come back: moving them costs no copy of an operation.
    std::vector<IngestItem> items;
    items.reserve(batch.size());
    for (auto& record : batch)
        items.push_back(std::move(record.item()));
    auto results = co_await ingest_operations(store_, items, verifiers_.get());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i].item() = std::move(items[i]);
        if (results[i]) {
            batch[i].set_ingest_outcome(ingest_outcome::Completed{*results[i] == Ingested::Stored});
        } else {
            batch[i].set_ingest_outcome(ingest_outcome::Failed{std::move(results[i].error())});
        }
    }
}

} // namespace corvane::stream
