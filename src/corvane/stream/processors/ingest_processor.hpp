#pragma once

#include "corvane/store/sqlite_store.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace corvane::stream {

/// The first stage of the processing pipeline: checks and stores the operations of a batch of
/// records in one transaction, and writes each record's ingest outcome. It runs on the pipeline's
/// thread, one batch at a time; the signature checks go to a pool of workers of its own.
class IngestProcessor {
public:
    /// How many waiting records share one transaction: enough that the commit and the thread
    /// hops cost little for each, few enough that the store's permit is not held for long.
    static constexpr std::size_t batch_size = 64;

    IngestProcessor(store::SqliteStore store, std::size_t verification_threads);

    /// Ingests the operations of `batch`, in order, and sets each record's ingest outcome:
    /// `Completed` (newly stored or not) or `Failed` with its error.
    platform::runtime::Task<void> process(std::vector<ProcessedRecord>& batch);

private:
    store::SqliteStore store_;
    std::unique_ptr<platform::runtime::WorkerPool> verifiers_;
};

} // namespace corvane::stream
