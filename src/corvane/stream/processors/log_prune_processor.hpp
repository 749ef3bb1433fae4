#pragma once

#include "corvane/store/sqlite_store.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/runtime/task.hpp"

namespace corvane::stream {

/// The second stage of the processing pipeline: applies the prune request of a record whose
/// operation the ingest completed, and writes the record's prune outcome.
class LogPruneProcessor {
public:
    explicit LogPruneProcessor(store::SqliteStore store) : store_(std::move(store)) {}

    /// `Completed` with no count when there is nothing to prune (no request, or an operation the
    /// ingest did not complete), without touching the store; `Completed` with the number of
    /// deleted operations, or `Failed` with the store's error text.
    platform::runtime::Task<void> process(ProcessedRecord& record);

private:
    store::SqliteStore store_;
};

} // namespace corvane::stream
