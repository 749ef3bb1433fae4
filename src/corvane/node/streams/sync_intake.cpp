#include "corvane/node/streams/sync_intake.hpp"

#include "corvane/node/streams/sync_metrics.hpp"
#include "platform/runtime/task_handle.hpp"

#include <boost/asio/this_coro.hpp>

namespace corvane::node::streams {
namespace {

namespace rt = platform::runtime;

/// One event on its way: an item ready to pass on, or an operation in the pipeline.
struct InFlight {
    Source source;
    Pipeline::Ticket ticket;
};
using Pending = std::variant<StreamItem, InFlight>;

SyncSessionEvent session_event(sync::SyncStreamItem item) {
    return std::visit(
        [&item](auto& happened) {
            return SyncSessionEvent{item.session.id, item.session.remote,
                                    SyncSessionEvent::Case(std::move(happened))};
        },
        static_cast<sync::SyncEvent::Variant&>(item.event));
}

/// A synced operation not yet handed to the pipeline.
struct Unstarted {
    Source source;
    core::VerifiedOperation operation;
};
/// A session's start or end, which goes on as the stream's event. Held as itself, not as a
/// stream item, which is twice the size of an operation: a catch-up's operations may wait here
/// by the tens of thousands.
using SessionReport = std::variant<stream_event::SyncStarted, stream_event::SyncEnded>;
using Received = std::variant<SessionReport, Unstarted>;

/// Events read but not yet under way: the topic's sync broadcast keeps only a few hundred for
/// a reader that falls behind, and what it drops is lost to the store, so the intake reads as
/// fast as they come and holds them here while the pipeline catches up. Past this bound it
/// waits, and the broadcast may drop.
constexpr std::size_t max_waiting_events = 1 << 17;

/// Reads the events as they come and keeps the sync accounting, in the events' order.
rt::Task<void> read_events(net::SyncEventReceiver events, net::SyncResync resync,
                           rt::QueueSender<Received> waiting) {
    SyncMetrics metrics;
    while (true) {
        auto received = co_await events.receive();
        if (!received) {
            if (received.error().is<rt::Closed>())
                co_return;
            // Lost in the sync layer's broadcast, and with them operations that nothing else
            // would store: the sessions sync again and bring what this node still lacks. A
            // manager that has gone has no sessions left to ask.
            (void)resync.request();
            continue;
        }
        std::optional<core::VerifiedOperation> operation;
        if (auto* arrived = std::get_if<sync::sync_event::OperationReceived>(&received->event))
            operation = arrived->operation;
        auto outcome = metrics.update(session_event(*std::move(received)));
        std::optional<Received> next;
        if (auto* source = std::get_if<source::SyncSession>(&outcome))
            next.emplace(Unstarted{*source, *std::move(operation)});
        else if (auto* started = std::get_if<stream_event::SyncStarted>(&outcome))
            next.emplace(SessionReport(*started));
        else if (auto* ended = std::get_if<stream_event::SyncEnded>(&outcome))
            next.emplace(SessionReport(*ended));
        else
            continue;
        if (!co_await waiting.send(*std::move(next)))
            co_return;
    }
}

/// Hands each operation to the pipeline, one after another so that each log's operations enter
/// it in their order, without waiting for results; waits while the pipeline's input is full or
/// the pipeline's queue's worth is under way.
rt::Task<void> dispatch(rt::QueueReceiver<Received> waiting, Pipeline pipeline, core::Topic topic,
                        rt::QueueSender<Pending> pending) {
    while (auto next = co_await waiting.receive()) {
        std::optional<Pending> started;
        if (auto* unstarted = std::get_if<Unstarted>(&*next)) {
            auto ticket = co_await pipeline.hand_in(
                stream::ProcessedRecord(std::move(unstarted->operation), topic));
            if (!ticket)
                co_return; // the pipeline has stopped: the node is going
            started.emplace(InFlight{std::move(unstarted->source), *std::move(ticket)});
        } else {
            started.emplace(std::visit([](auto& report) { return StreamItem(std::move(report)); },
                                       std::get<SessionReport>(*next)));
        }
        if (!co_await pending.send(*std::move(started)))
            co_return;
    }
}

void pass_on(SyncedItem item, const rt::QueueSender<SyncedItem>& synced, SyncBacklog& backlog) {
    if (std::holds_alternative<StreamItem>(item)) {
        if (auto refused = synced.try_send(std::move(item)); !refused)
            backlog.add_event(std::get<StreamItem>(std::move(refused.error())));
        return;
    }
    auto& synced_operation = std::get<SyncedOperation>(item);
    const auto& record = synced_operation.record;
    if (record.is_failed()) {
        // Nothing was stored to deliver later; a full queue drops the report.
        (void)synced.try_send(std::move(item));
        return;
    }
    const auto& header = record.operation().header;
    const LogKey log{header.verifying_key, header.extensions.log_id};
    const auto seq_num = header.seq_num;
    if (backlog.holds(log)) {
        backlog.add(log, seq_num, std::move(synced_operation.source));
        return;
    }
    if (auto refused = synced.try_send(std::move(item)); !refused)
        backlog.add(log, seq_num, std::get<SyncedOperation>(std::move(refused.error())).source);
}

/// Takes the results in the order of the events and passes them on without waiting.
rt::Task<void> collect(rt::QueueReceiver<Pending> pending, Pipeline pipeline,
                       rt::QueueSender<SyncedItem> synced, std::shared_ptr<SyncBacklog> backlog) {
    while (auto next = co_await pending.receive()) {
        if (auto* item = std::get_if<StreamItem>(&*next)) {
            pass_on(std::move(*item), synced, *backlog);
            continue;
        }
        auto& in_flight = std::get<InFlight>(*next);
        auto processed = co_await pipeline.result(std::move(in_flight.ticket));
        pass_on(SyncedOperation{std::move(processed), std::move(in_flight.source)}, synced,
                *backlog);
    }
}

} // namespace

bool SyncBacklog::holds(const LogKey& log) const {
    std::lock_guard lock(mutex_);
    return stretches_.contains(log);
}

void SyncBacklog::add(const LogKey& log, std::uint64_t seq_num, Source source) {
    std::lock_guard lock(mutex_);
    added_locked();
    auto [stretch, inserted] = stretches_.try_emplace(log, Stretch{seq_num, seq_num, source});
    if (inserted)
        return;
    stretch->second.lowest = std::min(stretch->second.lowest, seq_num);
    stretch->second.highest = std::max(stretch->second.highest, seq_num);
    stretch->second.source = std::move(source);
}

void SyncBacklog::add_event(StreamItem event) {
    std::lock_guard lock(mutex_);
    if (events_.size() == max_events)
        events_.pop_front();
    events_.push_back(std::move(event));
    added_locked();
}

void SyncBacklog::watch_with(std::shared_ptr<platform::runtime::ReadyWatch> watch) {
    std::lock_guard lock(mutex_);
    watch_ = std::move(watch);
}

void SyncBacklog::added_locked() const {
    // Rung under the lock, so that the run task, which looks at the backlog after it has read
    // the watch, either finds the addition or is woken by it.
    if (watch_)
        watch_->ring();
}

bool SyncBacklog::empty() const {
    std::lock_guard lock(mutex_);
    return stretches_.empty() && events_.empty();
}

std::optional<StreamItem> SyncBacklog::take_event() {
    std::lock_guard lock(mutex_);
    if (events_.empty())
        return std::nullopt;
    auto event = std::move(events_.front());
    events_.pop_front();
    return event;
}

std::optional<std::pair<LogKey, SyncBacklog::Stretch>> SyncBacklog::take_stretch() {
    std::lock_guard lock(mutex_);
    if (stretches_.empty())
        return std::nullopt;
    auto first = stretches_.extract(stretches_.begin());
    return std::pair{first.key(), std::move(first.mapped())};
}

rt::Task<void> run_sync_intake(net::SyncEventReceiver events, net::SyncResync resync,
                               Pipeline pipeline, core::Topic topic,
                               rt::QueueSender<SyncedItem> synced,
                               std::shared_ptr<SyncBacklog> backlog) {
    const auto executor = co_await boost::asio::this_coro::executor;
    auto [waiting, to_start] = rt::make_bounded_queue<Received>(max_waiting_events);
    auto [pending, in_order] = rt::make_bounded_queue<Pending>(Pipeline::queue_capacity);
    // Each stage ends after the one before it, once it has passed on what that one left.
    auto dispatching = rt::TaskHandle::spawn(
        executor, dispatch(std::move(to_start), pipeline, topic, std::move(pending)));
    auto collecting = rt::TaskHandle::spawn(
        executor, collect(std::move(in_order), pipeline, std::move(synced), std::move(backlog)));
    co_await read_events(std::move(events), std::move(resync), std::move(waiting));
    co_await dispatching.join();
    co_await collecting.join();
}

} // namespace corvane::node::streams
