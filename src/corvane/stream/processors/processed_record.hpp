#pragma once

#include "corvane/core/topic_log.hpp"
#include "corvane/stream/ingest/ingest.hpp"
#include "corvane/stream/log_prune/log_prune.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace corvane::stream {

/// A stage has not handled the record yet.
struct Unprocessed {};

namespace ingest_outcome {
struct Completed {
    /// False when the store held the operation already.
    bool newly_stored;
};
struct Failed {
    IngestError error;
};
} // namespace ingest_outcome
using IngestOutcome = std::variant<Unprocessed, ingest_outcome::Completed, ingest_outcome::Failed>;

namespace prune_outcome {
struct Completed {
    /// How many operations the deletion removed; none when there was nothing to prune.
    std::optional<std::uint64_t> deleted;
};
struct Failed {
    /// The store's error text.
    std::string error;
};
} // namespace prune_outcome
using PruneOutcome = std::variant<Unprocessed, prune_outcome::Completed, prune_outcome::Failed>;

/// One operation on its way through the processing pipeline, with what each stage did with it.
/// It is moved from queue to queue; whoever handed it in gets a copy of the finished record.
class ProcessedRecord {
public:
    /// The record of an operation of `topic` as a topic stream hands it in: both outcomes
    /// unprocessed, the topic's log id, and the header's prune flag with a prune request when it
    /// is set.
    ProcessedRecord(core::Operation operation, const core::Topic& topic);
    /// The same for an operation a sync session verified, which ingest does not verify again.
    ProcessedRecord(core::VerifiedOperation operation, const core::Topic& topic);

    const std::optional<PruneRequest>& prune_request() const { return prune_request_; }
    const IngestOutcome& ingest_outcome() const { return ingest_; }
    const core::Operation& operation() const { return item_.operation(); }
    const PruneOutcome& prune_outcome() const { return prune_; }
    bool prune_flag() const { return item_.prune_flag(); }
    const core::LogId& log_id() const { return item_.log_id(); }
    const core::Topic& topic() const { return item_.topic(); }

    /// Both stages completed it.
    bool is_completed() const;
    /// A stage failed it.
    bool is_failed() const;

    /// For the pipeline's stages.
    IngestItem& item() { return item_; }
    void set_ingest_outcome(IngestOutcome outcome) { ingest_ = std::move(outcome); }
    void set_prune_outcome(PruneOutcome outcome) { prune_ = std::move(outcome); }

private:
    explicit ProcessedRecord(IngestItem item);

    IngestItem item_;
    std::optional<PruneRequest> prune_request_;
    IngestOutcome ingest_ = Unprocessed{};
    PruneOutcome prune_ = Unprocessed{};
};

} // namespace corvane::stream
