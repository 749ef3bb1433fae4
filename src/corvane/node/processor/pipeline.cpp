#include "corvane/node/processor/pipeline.hpp"

#include "corvane/stream/processors/ingest_processor.hpp"
#include "corvane/stream/processors/log_prune_processor.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <algorithm>
#include <iterator>

namespace corvane::node {
namespace {

using platform::runtime::QueueReceiver;
using platform::runtime::QueueSender;
using platform::runtime::Task;
using stream::ProcessedRecord;

using Checked = stream::IngestProcessor::Checked;

/// Records in the order they were handed in, with their ingest outcomes set.
struct Ingested {
    std::vector<ProcessedRecord> records;
    /// How many batches of the store stage they were; none when they came straight from the
    /// checks.
    std::size_t stored_batches;
};

/// Appends the checked batch `more` to `into`, as if they had been one.
void append(Checked& into, Checked more) {
    std::ranges::move(more.records, std::back_inserter(into.records));
    std::ranges::move(more.items, std::back_inserter(into.items));
    std::ranges::move(more.checking.outcomes, std::back_inserter(into.checking.outcomes));
    into.checking.own_hash.insert(into.checking.own_hash.end(), more.checking.own_hash.begin(),
                                  more.checking.own_hash.end());
}

/// Takes a record and every record waiting behind it, up to a batch, looks them up in the store
/// and passes the batch on to have its signatures checked. Its output holds one batch, so that a
/// batch is looked up while the one before has its signatures checked, and no more runs ahead.
/// It ends once the input is closed and drained, which closes its output; nothing polls a closed
/// queue.
Task<void> look_up_stage(QueueReceiver<ProcessedRecord> input, QueueSender<Checked> output,
                         std::shared_ptr<stream::IngestProcessor> processor) {
    while (auto first = co_await input.receive()) {
        std::vector<ProcessedRecord> batch;
        batch.push_back(*std::move(first));
        while (batch.size() < stream::IngestProcessor::batch_size) {
            auto next = input.try_receive();
            if (!next)
                break;
            batch.push_back(*std::move(next));
        }
        if (!co_await output.send(co_await processor->look_up(std::move(batch))))
            co_return;
    }
}

/// Checks the signatures of the batches and passes them on to be stored; its output holds
/// `Pipeline::store_queue_batches`, so that the signatures of the next batches are checked while
/// the batches before are stored. A batch that the checks settled whole (one whose operations are
/// stored already, as the node's own are) goes straight to the prune stage, which saves it two
/// thread hops, but only while no batch is in the store stage: the records reach the prune stage
/// in the order they were handed in.
Task<void> verify_stage(QueueReceiver<Checked> input, QueueSender<Checked> to_store,
                        QueueSender<Ingested> to_prune,
                        std::shared_ptr<stream::IngestProcessor> processor,
                        std::shared_ptr<std::size_t> batches_in_store) {
    while (auto looked_up = co_await input.receive()) {
        auto checked = co_await processor->verify(*std::move(looked_up));
        if (*batches_in_store == 0 && stream::IngestProcessor::settled(checked)) {
            if (!to_prune.try_send({co_await processor->store(std::move(checked)), 0}))
                co_return;
            continue;
        }
        ++*batches_in_store;
        if (!co_await to_store.send(std::move(checked)))
            co_return;
    }
}

/// Stores the checked batches on a thread of its own, so that the checks of the next batches and
/// the deliveries of the ones before go on meanwhile: a batch and those waiting behind it, up to
/// `Pipeline::joined_batches`, in one transaction. Passes them on whole, in order.
Task<void> store_stage(QueueReceiver<Checked> input, QueueSender<Ingested> output,
                       std::shared_ptr<stream::IngestProcessor> processor) {
    while (auto checked = co_await input.receive()) {
        std::size_t batches = 1;
        while (batches < Pipeline::joined_batches) {
            auto next = input.try_receive();
            if (!next)
                break;
            append(*checked, *std::move(next));
            ++batches;
        }
        if (!output.try_send({co_await processor->store(*std::move(checked)), batches}))
            co_return;
    }
}

/// Prunes where a record asks for it and delivers each finished record to its waiters.
Task<void> prune_stage(QueueReceiver<Ingested> input, stream::LogPruneProcessor processor,
                       std::shared_ptr<PendingResults> pending,
                       std::shared_ptr<std::size_t> batches_in_store) {
    while (auto ingested = co_await input.receive()) {
        *batches_in_store -= ingested->stored_batches;
        for (auto& record : ingested->records) {
            co_await processor.process(record);
            // No entry: nobody waits for this record, which is dropped.
            (void)pending->deliver(std::move(record));
        }
    }
}

} // namespace

struct Pipeline::Shared {
    Shared(QueueSender<ProcessedRecord> queue, std::shared_ptr<PendingResults> table)
        : input(std::move(queue)), pending(std::move(table)) {}

    ~Shared() {
        // Closing the input lets every stage finish what it holds and end; only then do the
        // threads go, so that every record inside is still delivered.
        input.reset();
        // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        thread.block_on([](const platform::runtime::TaskHandle& look_up,
                           const platform::runtime::TaskHandle& verify,
                           const platform::runtime::TaskHandle& store,
                           const platform::runtime::TaskHandle& prune) -> Task<void> {
            // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
            co_await look_up.join();
            co_await verify.join();
            co_await store.join();
            co_await prune.join();
        }(*look_up, *verify, *store, *prune));
    }

    std::optional<QueueSender<ProcessedRecord>> input;
    std::shared_ptr<PendingResults> pending;
    /// Runs every stage but the store stage; the verify and the prune stage share a count of
    /// the batches between them.
    platform::runtime::ActorSpawner thread;
    platform::runtime::ActorSpawner store_thread;
    std::optional<platform::runtime::TaskHandle> look_up;
    std::optional<platform::runtime::TaskHandle> verify;
    std::optional<platform::runtime::TaskHandle> store;
    std::optional<platform::runtime::TaskHandle> prune;
};

Pipeline Pipeline::spawn(store::SqliteStore store, std::shared_ptr<PendingResults> pending,
                         Options options) {
    auto [input, entry] = platform::runtime::make_bounded_queue<ProcessedRecord>(queue_capacity);
    auto [looked_up, to_verify] = platform::runtime::make_bounded_queue<Checked>(1);
    auto [checked, to_store] = platform::runtime::make_bounded_queue<Checked>(store_queue_batches);
    auto [ingested, to_prune] = platform::runtime::make_unbounded_queue<Ingested>();
    auto shared = std::make_shared<Shared>(std::move(input), pending);
    const auto executor = shared->thread.executor();
    auto ingest = std::make_shared<stream::IngestProcessor>(store, options.verification_threads);
    auto batches_in_store = std::make_shared<std::size_t>(0);
    shared->look_up = platform::runtime::TaskHandle::spawn(
        executor, look_up_stage(std::move(entry), std::move(looked_up), ingest));
    shared->verify = platform::runtime::TaskHandle::spawn(
        executor,
        verify_stage(std::move(to_verify), std::move(checked), ingested, ingest, batches_in_store));
    shared->store = platform::runtime::TaskHandle::spawn(
        shared->store_thread.executor(),
        store_stage(std::move(to_store), std::move(ingested), std::move(ingest)));
    shared->prune = platform::runtime::TaskHandle::spawn(
        executor, prune_stage(std::move(to_prune), stream::LogPruneProcessor(store),
                              std::move(pending), std::move(batches_in_store)));
    return Pipeline(std::move(shared));
}

Task<platform::Result<Pipeline::Ticket, PipelineError>>
Pipeline::hand_in(ProcessedRecord record) const {
    const auto shared = shared_;
    // Entered before the record is queued, so that its result always finds this hand-off.
    auto entry = shared->pending->enter(record.operation().hash);
    if (!co_await shared->input->send(std::move(record))) {
        shared->pending->leave(entry);
        co_return std::unexpected(PipelineClosed{});
    }
    co_return Ticket(std::move(entry));
}

Task<ProcessedRecord> Pipeline::result(Ticket ticket) const {
    const auto shared = shared_;
    co_return co_await shared->pending->wait(std::move(ticket.entry_));
}

Task<platform::Result<ProcessedRecord, PipelineError>>
Pipeline::process(ProcessedRecord record) const {
    auto ticket = co_await hand_in(std::move(record));
    if (!ticket)
        co_return std::unexpected(ticket.error());
    co_return co_await result(*std::move(ticket));
}

Task<platform::Result<std::vector<ProcessedRecord>, PipelineError>>
Pipeline::process_all(std::vector<ProcessedRecord> records) const {
    std::vector<Ticket> tickets;
    tickets.reserve(records.size());
    for (auto& record : records) {
        auto ticket = co_await hand_in(std::move(record));
        if (!ticket)
            co_return std::unexpected(ticket.error()); // those handed in are dropped when done
        tickets.push_back(*std::move(ticket));
    }
    std::vector<ProcessedRecord> results;
    results.reserve(tickets.size());
    for (auto& ticket : tickets)
        results.push_back(co_await result(std::move(ticket)));
    co_return results;
}

const std::shared_ptr<PendingResults>& Pipeline::pending() const {
    return shared_->pending;
}

std::size_t Pipeline::queued() const {
    return shared_->input->size();
}

} // namespace corvane::node
