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
/// records in one transaction, and writes each record's ingest outcome. It runs in three steps,
/// so that the look-ups of one batch, the signature checks of the one before (on a pool of
/// workers of its own) and the transaction of the one before that run side by side. The look-ups
/// and the transaction run their statements on connections of their own threads', as those
/// threads have nothing else to do while they run.
class IngestProcessor {
public:
    /// How many waiting records make one batch: enough that the commit and the thread hops cost
    /// little for each, few enough that the store's permit is not held for long. A caller may
    /// join batches that wait for the store into one.
    static constexpr std::size_t batch_size = 64;

    /// A batch on its way through the checks before the transaction.
    struct Checked {
        std::vector<ProcessedRecord> records;
        /// The records' items, lent to the ingest while it runs.
        std::vector<IngestItem> items;
        IngestChecking checking;
    };

    IngestProcessor(store::SqliteStore store, std::size_t verification_threads);

    /// Looks up the operations of `batch` in the store. Called by one thread, one batch after
    /// the other.
    platform::runtime::Task<Checked> look_up(std::vector<ProcessedRecord> batch);
    /// Checks the signatures that the look-ups left to check; any thread may call it.
    platform::runtime::Task<Checked> verify(Checked looked_up);
    /// Whether the checks answered every record, so that `store` has nothing to write.
    static bool settled(const Checked& checked);
    /// Stores what the checks left open, in order, and sets each record's ingest outcome:
    /// `Completed` (newly stored or not) or `Failed` with its error. The records, in order.
    /// Called by one thread (another than that of `look_up` may be), one batch after the other;
    /// a settled batch touches no connection, so that any thread may finish it.
    platform::runtime::Task<std::vector<ProcessedRecord>> store(Checked checked);

private:
    using Connection = std::optional<store::SqliteStore::ThreadConnection>;
    store::SqliteStore::ThreadConnection* opened(Connection& connection);

    store::SqliteStore store_;
    std::unique_ptr<platform::runtime::WorkerPool> verifiers_;
    /// Each opened by the first batch that needs it, on the thread of its step; a failed opening
    /// is tried again by the next batch, whose statements meanwhile run on the store's pool.
    Connection look_up_connection_;
    Connection store_connection_;
};

} // namespace corvane::stream
