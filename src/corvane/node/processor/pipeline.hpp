#pragma once

#include "corvane/node/processor/pending_results.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/base/error.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace corvane::node {

struct PipelineClosed {
    static constexpr std::string_view name = "PipelineClosed";
    static constexpr std::string_view text = "channel closed";
};
/// Why a record could not be handed to the pipeline: it has stopped taking records.
class PipelineError : public platform::ErrorOf<PipelineClosed> {
    using ErrorOf::ErrorOf;
};

/// The node's processing pipeline: every operation a topic stream delivers passes its two
/// stages first, ingest (check and store) and then log pruning, on threads of the pipeline's
/// own: one stores, the other does the rest. Failures travel in the records and never stop it.
///
/// Handles are shared: copies share the pipeline's input queue, its threads and the table of
/// pending results, and may be used from any thread. Once the last handle goes, the pipeline
/// finishes the records it holds, delivers them, and its threads end.
class Pipeline {
public:
    /// Records waiting to enter the ingest stage; a hand-off beyond them waits for room. As many
    /// as the batches waiting for the store hold, so that the records behind those keep the
    /// signature checks busy while the store waits.
    static constexpr std::size_t queue_capacity = 1024;
    /// Checked batches waiting for the store: a transaction now and then waits tens of
    /// milliseconds for the disk (when the write-ahead log starts again from its beginning), and
    /// the checks go on meanwhile for as many batches as wait here.
    static constexpr std::size_t store_queue_batches = 16;
    /// Waiting batches that the store stage joins into one transaction at most: when the store is
    /// what holds the pipeline up, one commit for several costs less for each (fewer pages of the
    /// indexes written) than a commit for each, and the permit is still held for milliseconds.
    static constexpr std::size_t joined_batches = 4;

    struct Options {
        /// Workers that check the signatures of a batch side by side.
        std::size_t verification_threads = platform::runtime::WorkerPool::hardware_threads();
    };

    /// Starts the pipeline's thread over `store`, delivering into `pending`.
    static Pipeline spawn(store::SqliteStore store, std::shared_ptr<PendingResults> pending,
                          Options options);
    static Pipeline spawn(store::SqliteStore store, std::shared_ptr<PendingResults> pending) {
        return spawn(std::move(store), std::move(pending), Options{});
    }

    /// What a hand-off keeps of a record it handed in, until it takes the record's result.
    class Ticket {
    public:
        Ticket(Ticket&&) noexcept = default;
        Ticket& operator=(Ticket&&) noexcept = default;

    private:
        friend class Pipeline;
        explicit Ticket(std::shared_ptr<PendingResults::Entry> entry) : entry_(std::move(entry)) {}
        std::shared_ptr<PendingResults::Entry> entry_;
    };

    /// Hands `record`, with both outcomes unprocessed, to the pipeline and returns once it is
    /// queued: what one caller hands in one after another enters the pipeline in that order,
    /// which a log's operations need, as each is checked against the one before.
    platform::runtime::Task<platform::Result<Ticket, PipelineError>>
    hand_in(stream::ProcessedRecord record) const;
    /// Waits until the record of `ticket` comes back with both outcomes set.
    platform::runtime::Task<stream::ProcessedRecord> result(Ticket ticket) const;

    /// Hands `record` in and waits for its result.
    platform::runtime::Task<platform::Result<stream::ProcessedRecord, PipelineError>>
    process(stream::ProcessedRecord record) const;
    /// As `process` for several records, all handed in before the first result is awaited, so
    /// that the pipeline takes them in batches instead of one round trip each. The results come
    /// in the order of `records`.
    platform::runtime::Task<platform::Result<std::vector<stream::ProcessedRecord>, PipelineError>>
    process_all(std::vector<stream::ProcessedRecord> records) const;

    const std::shared_ptr<PendingResults>& pending() const;
    /// How many records wait in the input queue now, not yet taken by the pipeline.
    std::size_t queued() const;

private:
    struct Shared;
    explicit Pipeline(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

} // namespace corvane::node
