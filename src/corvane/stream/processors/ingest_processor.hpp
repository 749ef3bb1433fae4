#pragma once

#include "corvane/store/sqlite_store.hpp"
#include "corvane/stream/ingest/ingest.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::stream {

/// The first stage of the processing pipeline: checks and stores the operations of a batch of
/// records in one transaction, and writes each record's ingest outcome. It runs on the pipeline's
/// thread in two steps, so that the signatures of one batch are checked on a pool of workers of
/// its own while the batch before is stored; the statements run on a connection of the pipeline
/// thread's own, as that thread has nothing else to do while they run.
class IngestProcessor {
public:
    /// How many waiting records share one transaction: enough that the commit and the thread
    /// hops cost little for each, few enough that the store's permit is not held for long.
    static constexpr std::size_t batch_size = 64;

    /// A batch whose checks before the transaction are done.
    struct Checked {
        std::vector<ProcessedRecord> records;
        /// The records' items, lent to the ingest while it runs.
        std::vector<IngestItem> items;
        IngestChecks checks;
    };

    IngestProcessor(store::SqliteStore store, std::size_t verification_threads);

    /// Checks the operations of `batch` as far as that needs no transaction.
    platform::runtime::Task<Checked> check(std::vector<ProcessedRecord> batch);
    /// Stores what the checks left open, in order, and sets each record's ingest outcome:
    /// `Completed` (newly stored or not) or `Failed` with its error. The records, in order.
    platform::runtime::Task<std::vector<ProcessedRecord>> store(Checked checked);

private:
    store::SqliteStore::ThreadConnection* connection();

    store::SqliteStore store_;
    std::unique_ptr<platform::runtime::WorkerPool> verifiers_;
    /// Opened by the first batch, on the pipeline's thread; a failed opening is tried again by
    /// the next batch, whose statements meanwhile run on the store's pool.
    std::optional<store::SqliteStore::ThreadConnection> connection_;
};

} // namespace corvane::stream
