/*
 * Decides from a record's ingest outcome and prune request whether to delete older operations, and
 * always leaves a prune outcome behind when it finishes normally.
 */
#include "corvane/stream/processors/log_prune_processor.hpp"

namespace corvane::stream {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<void> LogPruneProcessor::process(ProcessedRecord& record) {
    const bool ingested =
        std::holds_alternative<ingest_outcome::Completed>(record.ingest_outcome());
    if (!record.prune_request() || !ingested) {
        record.set_prune_outcome(prune_outcome::Completed{std::nullopt});
        co_return;
    }
    auto deleted = co_await prune_log(store_, *record.prune_request());
    if (deleted) {
        // A deletion that matched nothing reports 0, which stays distinct from the empty count of
        // a record that had nothing to prune.
        record.set_prune_outcome(prune_outcome::Completed{*deleted});
    } else {
        record.set_prune_outcome(prune_outcome::Failed{deleted.error().message()});
    }
}

} // namespace corvane::stream
