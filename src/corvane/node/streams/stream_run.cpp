/*
 * Replays a topic's stored operations, then serves its live sources one at a time from a single
 * coroutine. Control runs from run through replay to live, which asks next_ready for a source and
 * calls its serve method. Operations read from the store or imported pass through process into
 * settle; those from the intake have already been through the pipeline and enter at settle, while
 * a local one is handled singly in serve_local. Whatever the client gets leaves through deliver.
 * Store failures mark logs in unreplayed_, which may_acknowledge checks before the run
 * acknowledges an operation.
 */
#include "corvane/node/streams/stream_run.hpp"

#include "platform/cbor/reader.hpp"
#include "platform/runtime/oneshot.hpp"

#include <array>
#include <boost/asio/this_coro.hpp>

namespace corvane::node::streams {
namespace {

namespace rt = platform::runtime;
using platform::Result;
using rt::Task;

/// Operations read from the store, or taken from the intake, at a time: they pass the pipeline
/// together and share one acknowledgement, and a long log is replayed in bounded memory.
constexpr std::uint32_t replay_piece = 256;

// The key holds the author as well as the log id, so the same log id under two authors means two
// separate logs.
LogKey log_of(const core::Operation& operation) {
    return {operation.header.verifying_key, operation.header.extensions.log_id};
}

// Reads at most replay_piece operations. `after` is exclusive and `to` inclusive: after 4 and to 9
// gives 5 through 9. The lambda captures its arguments by value because it runs on the store's
// pool while this coroutine is suspended.
Task<store::StoreResult<std::vector<core::Operation>>>
read_piece(store::SqliteStore store, LogKey log, std::optional<std::uint64_t> after,
           std::optional<std::uint64_t> to) {
    co_return co_await store.on_pool([log, after, to](store::StoreConnection& connection) {
        return connection.get_log_range(log.first, log.second, after, to, replay_piece);
    });
}

} // namespace

// Makes the queue first, so that the private constructor can store its two halves in separate
// members.
StreamRun::StreamRun(State state)
    : StreamRun(std::move(state),
                rt::make_bounded_queue<ExternalItem>(TopicStream::import_capacity)) {}

StreamRun::StreamRun(State state, ExternalQueue external)
    : state_(std::move(state)), external_sender_(std::move(external.first)),
      external_(std::move(external.second)),
      random_(platform::crypto::SeededRandom::from_secure_source()),
      watch_(std::make_shared<rt::ReadyWatch>()) {
    // All five sources must ring the same watch: next_ready waits on nothing else, so an addition
    // to an unregistered source would go unnoticed until another one rang.
    state_.synced.watch_with(watch_);
    state_.local.watch_with(watch_);
    state_.imports.watch_with(watch_);
    external_.watch_with(watch_);
    state_.backlog->watch_with(watch_);
}

// Static, with the owner as a parameter: the coroutine's frame holds the object, which therefore
// lives exactly as long as the task.
Task<void> StreamRun::run(std::unique_ptr<StreamRun> self) {
    // Set before live begins, since serve_import spawns its forwarding tasks on this executor.
    self->executor_ = co_await boost::asio::this_coro::executor;
    if (auto replayed = co_await self->replay(); !replayed) {
        // Found closed, the queue takes no report either.
        (void)co_await self->deliver(
            stream_item::ReplayFailed{std::make_shared<const ReplayError>(replayed.error())});
    }
    // Runs after a failed replay too, so publishers still get their replies and what the intake
    // passes on is still taken.
    co_await self->live();
}

Task<Result<void, ReplayError>> StreamRun::replay() {
    // With nothing planned the client sees neither ReplayStarted nor ReplayEnded.
    const auto total = planned_operations(state_.plan);
    if (total == 0)
        co_return Result<void, ReplayError>{};
    if (!co_await deliver(stream_event::ReplayStarted{total}))
        co_return std::unexpected(replay_error::DeliveryClosed{});
    // The nested plan is flattened so that a failure can name the failed log and all that come
    // after it.
    std::vector<std::pair<LogKey, ReplayRange>> ranges;
    for (const auto& [author, logs] : state_.plan) {
        for (const auto& [log_id, range] : logs)
            ranges.emplace_back(LogKey{author, log_id}, range);
    }
    for (auto at = ranges.begin(); at != ranges.end(); ++at) {
        const auto& [log, range] = *at;
        auto after = range.from;
        while (true) {
            auto piece = co_await read_piece(state_.store, log, after, range.to);
            // If the second of three logs fails, the second and third are marked and the first
            // stays acknowledgeable. Pieces of the failed log delivered earlier remain delivered.
            if (!piece) {
                for (auto rest = at; rest != ranges.end(); ++rest)
                    unreplayed_.insert(rest->first);
                co_return std::unexpected(replay_error::Store{piece.error()});
            }
            if (piece->empty())
                break;
            // The last sequence number becomes the next exclusive bound. A log of 600 operations
            // is read as 256, 256 and 88, and the short piece ends it; one of 512 needs a third,
            // empty read.
            after = piece->back().header.seq_num;
            const bool whole = piece->size() == replay_piece;
            if (!co_await process(*std::move(piece), source::LocalStore{}))
                co_return std::unexpected(replay_error::DeliveryClosed{});
            if (!whole)
                break;
        }
    }
    if (!co_await deliver(stream_event::ReplayEnded{}))
        co_return std::unexpected(replay_error::DeliveryClosed{});
    co_return Result<void, ReplayError>{};
}

Task<void> StreamRun::live() {
    // The intake's end is not enough to stop: the backlog may still name stored stretches, which
    // are served first.
    while (!synced_ended_ || !state_.backlog->empty()) {
        switch (co_await next_ready()) {
        case SourceKind::Synced:
            co_await serve_synced();
            break;
        case SourceKind::Local:
            if (auto local = state_.local.try_receive())
                co_await serve_local(*std::move(local));
            break;
        case SourceKind::Imports:
            if (auto request = state_.imports.try_receive())
                serve_import(*std::move(request));
            break;
        case SourceKind::External:
            if (auto item = external_.try_receive())
                co_await serve_external(*std::move(item));
            break;
        }
    }
}

std::optional<StreamRun::SourceKind> StreamRun::queued_now() {
    constexpr std::array kinds{SourceKind::Synced, SourceKind::Local, SourceKind::Imports,
                               SourceKind::External};
    // A fresh random start keeps a busy source from starving the others. A start of 2 tries
    // Imports, External, Synced, Local.
    const auto start = random_.uniform(0, kinds.size() - 1);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto kind = kinds.at((start + i) % kinds.size());
        if (queued(kind))
            return kind;
    }
    return std::nullopt;
}

bool StreamRun::queued(SourceKind kind) const {
    switch (kind) {
    case SourceKind::Synced:
        // Synced stands for two places, the intake's queue and the backlog of what did not fit
        // into it.
        return !state_.backlog->empty() || state_.synced.size() > 0;
    case SourceKind::Local:
        return state_.local.size() > 0;
    case SourceKind::Imports:
        return state_.imports.size() > 0;
    case SourceKind::External:
        return external_.size() > 0;
    }
    return false;
}

Task<StreamRun::SourceKind> StreamRun::next_ready() {
    while (true) {
        // Read before the sources are looked at: a ring that comes after this point ends the wait
        // below at once, so no addition is slept through.
        const auto seen = watch_->rings();
        if (auto kind = queued_now())
            co_return *kind;
        // A queue that has closed stays closed; the others that did are never queued again.
        if (const auto synced = state_.synced.readiness(); synced && !*synced)
            synced_ended_ = true;
        // The backlog is looked at only after the queue was found closed, because the intake makes
        // its last additions before it closes the queue. serve_synced then finds nothing to do and
        // the loop condition fails.
        if (synced_ended_ && state_.backlog->empty())
            co_return SourceKind::Synced; // nothing more will come: the live loop ends
        co_await watch_->wait_past(seen);
    }
}

Task<void> StreamRun::serve_synced() {
    // What is queued is older than what waits in the store. The operations queued one after
    // another are settled together, up to the first event between them.
    std::vector<Returned> operations;
    std::optional<StreamItem> queued_event;
    // With two operations, an event and a third operation queued, this takes the first two and the
    // event; the third waits for the next call, so the event keeps its place.
    while (operations.size() < replay_piece && !queued_event) {
        auto next = state_.synced.try_receive();
        if (!next)
            break;
        if (auto* synced = std::get_if<SyncedOperation>(&*next))
            operations.push_back({std::move(synced->record), std::move(synced->source)});
        else
            queued_event = std::get<StreamItem>(std::move(*next));
    }
    if (!operations.empty() || queued_event) {
        if (!operations.empty())
            (void)co_await settle(std::move(operations));
        if (queued_event)
            (void)co_await deliver(*std::move(queued_event));
        // One batch per call, so that the other sources get their turn before the backlog is
        // looked at.
        co_return;
    }
    if (auto event = state_.backlog->take_event()) {
        (void)co_await deliver(*std::move(event));
        co_return;
    }
    // The stretch leaves the backlog before it is read, so operations of this log arriving
    // meanwhile can use the queue again or start a new stretch.
    if (auto stretch = state_.backlog->take_stretch())
        co_await serve_stretch(stretch->first, std::move(stretch->second));
}

Task<void> StreamRun::serve_stretch(LogKey log, SyncBacklog::Stretch stretch) {
    std::optional<std::uint64_t> after;
    // The bound is exclusive, so a stretch from 5 reads after 4. A stretch from 0 leaves it empty,
    // as subtracting would wrap around.
    if (stretch.lowest > 0)
        after = stretch.lowest - 1;
    while (true) {
        auto piece = co_await read_piece(state_.store, log, after, stretch.highest);
        if (!piece) {
            // The stretch is already out of the backlog and will not be retried in this run. Only
            // this log is barred; other stretches are read on their own.
            unreplayed_.insert(log);
            (void)co_await deliver(stream_item::ReplayFailed{
                std::make_shared<const ReplayError>(replay_error::Store{piece.error()})});
            co_return;
        }
        if (piece->empty())
            co_return;
        after = piece->back().header.seq_num;
        const bool whole = piece->size() == replay_piece;
        (void)co_await process(*std::move(piece), stretch.source);
        if (!whole)
            co_return;
    }
}

// The publisher supplies the message along with the operation, so a successful one needs no
// decoding through examine. The reply goes out before acknowledgement and delivery, so a slow
// client does not hold up the publisher.
Task<void> StreamRun::serve_local(LocalOperation local) {
    auto processed =
        co_await state_.pipeline.process(stream::ProcessedRecord(local.operation, state_.topic));
    if (!processed)
        co_return; // the pipeline has stopped; the publisher gets no answer
    auto record = *std::move(processed);
    (void)std::move(local.reply).send(record);
    if (record.is_failed()) {
        // Not acknowledged, so that a later opening offers it, and its prune, again.
        Returned failed{std::move(record), source::LocalStore{}};
        (void)co_await deliver(*examine(failed).item);
        co_return;
    }
    // An operation without a message gives the client nothing to acknowledge, so the run does it
    // whatever the policy.
    if (!local.message || state_.auto_ack) {
        // A failed acknowledgement is delivered in place of the message. One withheld by
        // may_acknowledge returns nothing here, and the message is still delivered.
        if (auto failed = co_await acknowledge(record)) {
            (void)co_await deliver(*std::move(failed));
            co_return;
        }
    }
    if (!local.message)
        co_return;
    (void)co_await deliver(stream_item::Processed{std::move(record), state_.acked,
                                                  *std::move(local.message), state_.topic,
                                                  source::LocalStore{}});
}

void StreamRun::serve_import(ImportRequest request) {
    // Numbers start at 0 for each run and are not reused within it.
    const auto session_id = import_sessions_++;
    // The requester gets the id and the completion at once; the forwarding task keeps the other
    // end, `done`, to report through.
    auto [done, completion] = rt::make_oneshot<ImportDone>();
    (void)std::move(request.reply).send({session_id, std::move(completion)});
    // Handles of finished imports are dropped when the next one starts, so the list does not grow
    // with every import.
    std::erase_if(imports_under_way_, [](const auto& held) { return held.finished(); });
    imports_under_way_.push_back(rt::TaskHandle::spawn(
        executor_, run_external_stream(session_id, std::move(request.operations), std::move(done),
                                       external_sender_)));
}

// Each item is dealt with fully before the next is taken, so ImportEnded follows the operations
// queued ahead of it. Imports running side by side share this queue, and their items may
// interleave.
Task<void> StreamRun::serve_external(ExternalItem item) {
    if (auto* opening = std::get_if<external_item::Opening>(&item)) {
        (void)co_await deliver(stream_event::ImportStarted{opening->session_id});
    } else if (auto* operation = std::get_if<external_item::Operation>(&item)) {
        std::vector<core::Operation> single;
        single.push_back(std::move(operation->operation));
        (void)co_await process(std::move(single), source::ExternalStream{operation->session_id});
    } else {
        (void)co_await deliver(
            stream_event::ImportEnded{std::get<external_item::Closing>(item).session_id});
    }
}

Task<bool> StreamRun::process(std::vector<core::Operation> operations, Source source) {
    std::vector<stream::ProcessedRecord> records;
    records.reserve(operations.size());
    for (auto& operation : operations)
        records.emplace_back(std::move(operation), state_.topic);
    auto processed = co_await state_.pipeline.process_all(std::move(records));
    // True although nothing was delivered, because false is kept for a closed delivery queue.
    if (!processed)
        co_return true; // the pipeline has stopped: the node is going
    std::vector<Returned> returned;
    returned.reserve(processed->size());
    for (auto& record : *processed)
        returned.push_back({std::move(record), source});
    co_return co_await settle(std::move(returned));
}

// Works in three passes: examine all records, acknowledge together, then deliver. items[i] belongs
// to returned[i] throughout, and is empty where there is nothing to deliver.
Task<bool> StreamRun::settle(std::vector<Returned> returned) {
    std::vector<std::optional<StreamItem>> items;
    // Needed for correctness, not just speed: `acknowledged` points at operations inside these
    // items, and a reallocation would leave those pointers dangling.
    items.reserve(returned.size());
    std::vector<const core::Operation*> acknowledged;
    // Maps each result back to its item. If records 0 and 2 of three are acknowledged, this holds
    // 0 and 2, and a failure in results[1] replaces items[2].
    std::vector<std::size_t> acknowledged_at;
    for (auto& record : returned) {
        auto [item, acknowledge] = examine(record);
        items.push_back(std::move(item));
        if (!acknowledge)
            continue;
        // What is acknowledged is delivered as processed, or not at all.
        const auto& operation =
            items.back() ? std::get<stream_item::Processed>(*items.back()).record.operation()
                         : record.record.operation();
        // When this refuses, the item stays in place and is still offered for delivery, only
        // without an acknowledgement.
        if (may_acknowledge(operation)) {
            acknowledged.push_back(&operation);
            acknowledged_at.push_back(items.size() - 1);
        }
    }
    if (!acknowledged.empty()) {
        auto results = co_await state_.acked.ack_all(acknowledged);
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i])
                continue;
            // The operation is not delivered as processed: its acknowledgement failed.
            auto& item = items[acknowledged_at[i]];
            // The record is taken out before the item is overwritten. A record without a body
            // never left `returned`, so it is fetched from there.
            auto record = item ? std::get<stream_item::Processed>(std::move(*item)).record
                               : std::move(returned[acknowledged_at[i]].record);
            item = stream_item::AckFailed{
                std::move(record), std::make_shared<const AckedStreamError>(results[i].error())};
        }
    }
    for (auto& item : items) {
        if (item && !co_await deliver(*std::move(item)))
            co_return false;
    }
    co_return true;
}

StreamRun::Examined StreamRun::examine(Returned& returned) const {
    auto& record = returned.record;
    if (record.is_failed()) {
        if (const auto* ingest =
                std::get_if<stream::ingest_outcome::Failed>(&record.ingest_outcome()))
            return {stream_item::ProcessingFailed{std::move(record), ingest->error}, false};
        auto error = std::get<stream::prune_outcome::Failed>(record.prune_outcome()).error;
        return {stream_item::ProcessingFailed{std::move(record), std::move(error)}, false};
    }
    const auto& body = record.operation().body;
    // The record is deliberately not moved here: settle still needs its operation for the
    // acknowledgement.
    if (!body)
        return {std::nullopt, true};
    // The body is a CBOR byte string and the message is its content: the bytes 43 01 02 03 give
    // the message 01 02 03.
    platform::cbor::Reader reader(*body);
    auto message = reader.read_byte_buffer();
    if (!message)
        return {stream_item::DecodeFailed{std::move(record), message.error()}, false};
    // With auto_ack off, acknowledging is left to the client, through the handle in the item.
    return {stream_item::Processed{std::move(record), state_.acked, *std::move(message),
                                   state_.topic, std::move(returned.source)},
            state_.auto_ack};
}

bool StreamRun::may_acknowledge(const core::Operation& operation) const {
    // The closed check holds only for this moment; the queue can still close before the send, so
    // deliver's own answer counts as well.
    return !state_.delivery.is_closed() && !unreplayed_.contains(log_of(operation));
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::optional<StreamItem>> StreamRun::acknowledge(const stream::ProcessedRecord& record) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    if (!may_acknowledge(record.operation()))
        co_return std::nullopt;
    if (auto acked = co_await state_.acked.ack(record); !acked)
        co_return stream_item::AckFailed{record,
                                         std::make_shared<const AckedStreamError>(acked.error())};
    co_return std::nullopt;
}

// Waits while the delivery queue is full, so a slow client holds up every source of this run. The
// intake is not held up: what its queue refuses goes to the backlog.
Task<bool> StreamRun::deliver(StreamItem item) {
    co_return static_cast<bool>(co_await state_.delivery.send(std::move(item)));
}

} // namespace corvane::node::streams
