/*
 * Builds a record from an operation and its topic, and sums up the outcomes that the stages wrote.
 * Both kinds of operation pass through `item_of` and the private constructor, so the prune request
 * is derived in one place.
 */
#include "corvane/stream/processors/processed_record.hpp"

namespace corvane::stream {

namespace {

template <typename Operation> IngestItem item_of(Operation operation, const core::Topic& topic) {
    // Read before the operation is moved into the item; the cast gives both operation types the
    // same view of the header.
    const bool prune_flag =
        static_cast<const core::Operation&>(operation).header.extensions.prune_flag;
    return IngestItem(std::move(operation), core::topic_log_id(topic), topic, prune_flag);
}

} // namespace

ProcessedRecord::ProcessedRecord(core::Operation operation, const core::Topic& topic)
    : ProcessedRecord(item_of(std::move(operation), topic)) {}

ProcessedRecord::ProcessedRecord(core::VerifiedOperation operation, const core::Topic& topic)
    : ProcessedRecord(item_of(std::move(operation), topic)) {}

ProcessedRecord::ProcessedRecord(IngestItem item) : item_(std::move(item)) {
    const auto& header = item_.operation().header;
    // For a flagged operation with sequence number 7 the request holds 7: those below 7 go, 7
    // stays.
    if (item_.prune_flag())
        prune_request_ = PruneRequest{header.seq_num, item_.log_id(), header.verifying_key};
}

bool ProcessedRecord::is_completed() const {
    return std::holds_alternative<ingest_outcome::Completed>(ingest_) &&
           std::holds_alternative<prune_outcome::Completed>(prune_);
}

// Not the opposite of `is_completed`: a record with one stage unprocessed and no failure is
// neither.
bool ProcessedRecord::is_failed() const {
    return std::holds_alternative<ingest_outcome::Failed>(ingest_) ||
           std::holds_alternative<prune_outcome::Failed>(prune_);
}

} // namespace corvane::stream
