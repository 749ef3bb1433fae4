#include "corvane/node/processor/pipeline.hpp"

#include "corvane/stream/processors/ingest_processor.hpp"
#include "corvane/stream/processors/log_prune_processor.hpp"
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

namespace corvane::node {
namespace {

using platform::runtime::QueueReceiver;
using platform::runtime::QueueSender;
using platform::runtime::Task;
using stream::ProcessedRecord;

using Checked = stream::IngestProcessor::Checked;

/// Takes a record and every record waiting behind it, up to a batch, checks them and passes the
/// batch on to be stored. Its output holds one batch, so that the signatures of one batch are
/// checked while the batch before is stored, and no more runs ahead. It ends once the input is
/// closed and drained, which closes its output; nothing polls a closed queue.
Task<void> check_stage(QueueReceiver<ProcessedRecord> input, QueueSender<Checked> output,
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
        if (!co_await output.send(co_await processor->check(std::move(batch))))
            co_return;
    }
}

/// Stores the checked batches, one transaction each, and passes their records on in order.
Task<void> store_stage(QueueReceiver<Checked> input, QueueSender<ProcessedRecord> output,
                       std::shared_ptr<stream::IngestProcessor> processor) {
    while (auto checked = co_await input.receive()) {
        for (auto& record : co_await processor->store(*std::move(checked))) {
            if (!output.try_send(std::move(record)))
                co_return;
        }
    }
}

/// Prunes where a record asks for it and delivers each finished record to its waiters.
Task<void> prune_stage(QueueReceiver<ProcessedRecord> input, stream::LogPruneProcessor processor,
                       std::shared_ptr<PendingResults> pending) {
    while (auto record = co_await input.receive()) {
        co_await processor.process(*record);
        // No entry: nobody waits for this record, which is dropped.
        (void)pending->deliver(*std::move(record));
    }
}

} // namespace

struct Pipeline::Shared {
    Shared(QueueSender<ProcessedRecord> queue, std::shared_ptr<PendingResults> table)
        : input(std::move(queue)), pending(std::move(table)) {}

    ~Shared() {
        // Closing the input lets both stages finish what they hold and end; only then does the
        // thread go, so that every record inside is still delivered.
        input.reset();
        // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        thread.block_on([](const platform::runtime::TaskHandle& check,
                           const platform::runtime::TaskHandle& store,
                           const platform::runtime::TaskHandle& prune) -> Task<void> {
            // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
            co_await check.join();
            co_await store.join();
            co_await prune.join();
        }(*check, *store, *prune));
    }

    std::optional<QueueSender<ProcessedRecord>> input;
    std::shared_ptr<PendingResults> pending;
    platform::runtime::ActorSpawner thread;
    std::optional<platform::runtime::TaskHandle> check;
    std::optional<platform::runtime::TaskHandle> store;
    std::optional<platform::runtime::TaskHandle> prune;
};

Pipeline Pipeline::spawn(store::SqliteStore store, std::shared_ptr<PendingResults> pending,
                         Options options) {
    auto [input, entry] = platform::runtime::make_bounded_queue<ProcessedRecord>(queue_capacity);
    auto [checked, to_store] = platform::runtime::make_bounded_queue<Checked>(1);
    auto [ingested, to_prune] = platform::runtime::make_unbounded_queue<ProcessedRecord>();
    auto shared = std::make_shared<Shared>(std::move(input), pending);
    const auto executor = shared->thread.executor();
    auto ingest = std::make_shared<stream::IngestProcessor>(store, options.verification_threads);
    shared->check = platform::runtime::TaskHandle::spawn(
        executor, check_stage(std::move(entry), std::move(checked), ingest));
    shared->store = platform::runtime::TaskHandle::spawn(
        executor, store_stage(std::move(to_store), std::move(ingested), std::move(ingest)));
    shared->prune = platform::runtime::TaskHandle::spawn(
        executor,
        prune_stage(std::move(to_prune), stream::LogPruneProcessor(store), std::move(pending)));
    return Pipeline(std::move(shared));
}

Task<platform::Result<ProcessedRecord, PipelineError>>
Pipeline::process(ProcessedRecord record) const {
    const auto shared = shared_;
    // Entered before the record is queued, so that its result always finds this hand-off.
    auto entry = shared->pending->enter(record.operation().hash);
    if (!co_await shared->input->send(std::move(record))) {
        shared->pending->leave(entry);
        co_return std::unexpected(PipelineClosed{});
    }
    co_return co_await shared->pending->wait(std::move(entry));
}

Task<platform::Result<std::vector<ProcessedRecord>, PipelineError>>
Pipeline::process_all(std::vector<ProcessedRecord> records) const {
    const auto shared = shared_;
    std::vector<std::shared_ptr<PendingResults::Entry>> entries;
    entries.reserve(records.size());
    for (auto& record : records) {
        entries.push_back(shared->pending->enter(record.operation().hash));
        if (!co_await shared->input->send(std::move(record))) {
            for (const auto& entry : entries)
                shared->pending->leave(entry);
            co_return std::unexpected(PipelineClosed{});
        }
    }
    std::vector<ProcessedRecord> results;
    results.reserve(entries.size());
    for (auto& entry : entries)
        results.push_back(co_await shared->pending->wait(std::move(entry)));
    co_return results;
}

const std::shared_ptr<PendingResults>& Pipeline::pending() const {
    return shared_->pending;
}

std::size_t Pipeline::queued() const {
    return shared_->input->size();
}

} // namespace corvane::node
