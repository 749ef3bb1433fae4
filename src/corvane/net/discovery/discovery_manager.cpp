/*
 * Runs discovery as an actor that owns the walkers and sessions it spawns. Starting spawns the
 * walkers, and a message to itself then registers the protocol and begins watching the own node.
 * Requests from walkers and connections from peers meet in start_session, which enters the session
 * in sessions_ under its actor id. A result, a failure or a plain end takes that entry out again,
 * and its walker field decides whether a walker is told and how the event is marked.
 */
#include "corvane/net/discovery/discovery_manager.hpp"

#include "corvane/discovery/psi_hash.hpp"
#include "corvane/net/discovery/discovery_protocol_handler.hpp"
#include "platform/runtime/select.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace corvane::net {
namespace {

using platform::runtime::ActorError;
using platform::runtime::Clock;
using platform::runtime::Task;
namespace message = discovery_manager_message;

/// A generator of its own for each walker, seeded by draws of the manager's, so that no two
/// walkers make the same choices.
platform::crypto::SeededRandom derive_generator(platform::crypto::SeededRandom& random) {
    platform::ByteArray<platform::crypto::SeededRandom::seed_size> seed;
    // Each 64-bit draw fills eight seed bytes, lowest first, whatever the byte order of the
    // machine: a draw of 0x0102 gives 02, 01 and six zero bytes. Whole words are written, so the
    // seed size must be a multiple of eight.
    for (std::size_t i = 0; i < seed.size(); i += 8) {
        const auto word = random.next_u64();
        for (std::size_t j = 0; j < 8; ++j)
            seed[i + j] = static_cast<platform::Byte>(word >> (8 * j));
    }
    return platform::crypto::SeededRandom(seed);
}

/// The own topic set grew: walkers look for peers of the new topics at once. A removal does not
/// wake them; there is nothing new to find.
bool topics_were_added(const WatcherUpdate<std::set<core::Topic>>& update) {
    // The difference holds joined and left members alike, so it must lie wholly within the new
    // value to count as growth. From {a, b} to {a, b, c} it is {c}, which the new set includes;
    // from {a, b} to {a} it is {b}, which it does not.
    return update.difference && !update.difference->empty() &&
           std::ranges::includes(update.value, *update.difference);
}

/// Wakes the walkers whenever the own node gains topics or its addresses change. Ends when both
/// subscriptions have, or once the manager is gone.
Task<void> watch_own_node(TopicSetSubscription topics, NodeInfoSubscription own_info,
                          platform::runtime::ActorRef<DiscoveryManager> manager,
                          platform::crypto::SeededRandom random) {
    // An ended subscription yields an empty item. Its flag then keeps it out of later rounds, so
    // the loop waits on the other one alone.
    bool topics_open = true;
    bool info_open = true;
    while (topics_open || info_open) {
        bool from_topics = topics_open;
        if (topics_open && info_open) {
            // The select only waits for readiness and the item is taken by receive below, so the
            // subscription that was not chosen keeps its item for a later round.
            auto first =
                co_await platform::runtime::select(topics.ready(), own_info.ready(), random);
            from_topics = first.index() == 0;
        }
        bool changed = false;
        if (from_topics) {
            auto update = co_await topics.receive();
            topics_open = update.has_value();
            changed = update && topics_were_added(*update);
        } else {
            auto update = co_await own_info.receive();
            info_open = update.has_value();
            // An ended subscription, a missing record and a record without transports all count as
            // no change.
            changed = update && update->value && update->value->transports;
        }
        // The send is the only contact with the manager, so this task notices that the manager is
        // gone at the next change and not before.
        if (changed && !manager.send(message::ResetWalkers{}))
            co_return;
    }
}

} // namespace

// Only the sending half of the broadcast is kept; each subscriber gets a receiver of its own from
// it later.
DiscoveryManager::DiscoveryManager(DiscoveryManagerArgs args)
    : address_book_(std::move(args.address_book)), endpoint_(std::move(args.endpoint)),
      own_node_id_(args.own_node_id), config_(args.config), random_(std::move(args.random)),
      events_(platform::runtime::make_broadcast<DiscoveryEvent>(event_capacity).first) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<DiscoveryManager::Result> DiscoveryManager::start(Context& context) {
    // Each walker gets its own store query and its own generator. The first step that fails ends
    // the start with that error, and a walker count of 0 passes straight through the loop.
    children_ = std::make_unique<platform::runtime::ActorSpawner>();
    for (std::uint64_t index = 0; index < config_.walker_count; ++index) {
        auto store = co_await address_book_.discovery_query();
        if (!store)
            co_return std::unexpected(ActorError(store.error()));
        auto walker = co_await platform::runtime::spawn<RandomWalker>(
            *children_, context.as_parent(),
            RandomWalkerArgs{own_node_id_, config_.restart_probability, derive_generator(random_),
                             *std::move(store), reset_, DiscoveryManagerMailbox(context.self())});
        if (!walker)
            co_return std::unexpected(ActorError(walker.error()));
        if (auto started = walker->send(RandomWalker::Start{}); !started)
            co_return std::unexpected(ActorError(started.error()));
        // Keyed by actor id because session requests and supervision events name a walker that
        // way. The last result stays empty until a session of this walker succeeds.
        walkers_.emplace(walker->id(), WalkerInfo{*walker, index, std::nullopt});
    }
    // One constant configuration is built here and shared by the sessions, so it has to be in
    // place before start_session first hands it on.
    platform::quic::TransportConfig transport;
    transport.max_idle_timeout = connection_idle_timeout;
    transport_config_ = std::make_shared<const platform::quic::TransportConfig>(transport);
    (void)context.self().send(message::Initialise{});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<DiscoveryManager::Result> DiscoveryManager::handle(message::Initialise, Context& context) {
    if (auto registered = co_await endpoint_.register_protocol(
            std::string(discovery::discovery_alpn),
            std::make_shared<DiscoveryProtocolHandler>(context.self()));
        !registered)
        co_return std::unexpected(ActorError(registered.error()));
    // Both subscriptions must exist before the task below is spawned, since it takes them over; if
    // either fails, the handler returns the error and no task is started.
    auto topics = co_await address_book_.watch_node_topics(own_node_id_, true);
    if (!topics)
        co_return std::unexpected(ActorError(topics.error()));
    auto own_info = co_await address_book_.watch_node_info(own_node_id_, true);
    if (!own_info)
        co_return std::unexpected(ActorError(own_info.error()));
    // The task runs beside the actor and so touches none of its members: it works on its own
    // subscriptions and generator and reports by message. The handle is kept for stop to abort.
    own_node_watcher_ = platform::runtime::TaskHandle::spawn(
        context.executor(), watch_own_node(*std::move(topics), *std::move(own_info), context.self(),
                                           derive_generator(random_)));
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> DiscoveryManager::is_stale(const core::VerifyingKey& node_id) {
    // A book that gives an error, an unknown node and a bootstrap node all count as not stale, so
    // a session with them is still tried.
    auto record = co_await address_book_.node_info(node_id);
    if (!record || !*record || (*record)->bootstrap)
        co_return false;
    const auto& metrics = (*record)->metrics;
    // Failed at 12 and succeeded at 10 is stale, and so is failed with no success at all. Failed
    // at 10 and succeeded at 12 is not, nor are equal times.
    co_return metrics.last_failed_at &&
        (!metrics.last_succeeded_at || *metrics.last_succeeded_at < *metrics.last_failed_at);
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<DiscoveryManager::Result> DiscoveryManager::handle(message::InitiateSession initiate,
                                                        Context& context) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    if (co_await is_stale(initiate.node_id)) {
        // The walker hears of a failure at once, so it is not left waiting for a session that will
        // not come. No session entry, event or failure count arises from this.
        report_failure_to(initiate.walker);
        co_return Result{};
    }
    co_return co_await start_session(initiate.node_id, std::nullopt, initiate.walker, context);
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<DiscoveryManager::Result> DiscoveryManager::handle(message::AcceptSession accept,
                                                        Context& context) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    if (accepted_sessions() >= max_accepted_sessions) {
        // With 64 accepted sessions in the map the next connection is closed here, before anything
        // is spawned for it. Sessions that walkers asked for do not count towards the limit.
        accept.connection.close(1, "too many discovery sessions");
        co_return Result{};
    }
    co_return co_await start_session(accept.node_id, std::move(accept.connection), std::nullopt,
                                     context);
}

// Counted from the map on each call, so the three places that erase sessions have no separate
// counter to keep in step.
std::size_t DiscoveryManager::accepted_sessions() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        sessions_, [](const auto& entry) { return !entry.second.walker.has_value(); }));
}

Task<DiscoveryManager::Result> DiscoveryManager::start_session(
    core::VerifyingKey node_id, std::optional<platform::quic::Connection> connection,
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    std::optional<platform::runtime::ActorId> walker, Context& context) {
    const auto session_id = next_session_id_++;
    auto store = co_await address_book_.discovery_query();
    if (!store)
        co_return std::unexpected(ActorError(store.error()));
    // Read before the connection is moved into the arguments, so that the event does not rest on
    // what a moved-from optional holds.
    const bool accepted = connection.has_value();
    auto session = co_await platform::runtime::spawn<DiscoverySession>(
        *children_, context.as_parent(),
        DiscoverySessionArgs{std::move(connection), *std::move(store), endpoint_, DiscoveryManagerMailbox(context.self()),
                             transport_config_, own_node_id_, node_id});
    if (!session)
        co_return std::unexpected(ActorError(session.error()));
    // Entered only once the spawn has succeeded, so a failed start leaves no entry and sends no
    // event. The start time is taken here, which leaves the spawning out of the reported duration.
    sessions_.emplace(session->id(),
                      SessionInfo{node_id, session_id, walker, Clock::now(), *session});
    (void)events_.send(discovery_event::SessionStarted{node_id, accepted});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::uint64_t> DiscoveryManager::store_result(const DiscoveryResult& result) {
    // If the first info is newer, the second is not and the third is refused, the result is 1; if
    // the book cannot be reached at the third, it is 0. Either early return also skips storing the
    // topics.
    std::uint64_t newer = 0;
    for (const auto& [node_id, info] : result.transport_infos) {
        auto inserted = co_await address_book_.insert_transport_info(node_id, info);
        if (!inserted) {
            // A refused entry ends the storing with what was taken so far; a book that cannot
            // be reached took nothing for certain.
            co_return inserted.error().is<address_book_error::NodeInfo>() ? newer : 0;
        }
        newer += *inserted ? 1 : 0;
    }
    (void)address_book_.set_topics(result.remote_node_id, result.common_topics);
    co_return newer;
}

Task<DiscoveryManager::Result> DiscoveryManager::handle(message::SessionEnded ended) {
    ++metrics_.successful_sessions;
    const auto found = sessions_.find(ended.session);
    if (found == sessions_.end())
        co_return Result{};
    // Copied because the erase destroys the entry, while the walker, the node id and the start
    // time are still needed below.
    const SessionInfo info = found->second;
    sessions_.erase(found);
    const auto newer = co_await store_result(ended.result);
    metrics_.new_transport_infos += newer;
    if (info.walker) {
        if (const auto walker = walkers_.find(*info.walker); walker != walkers_.end()) {
            // Kept so that a later failure can hand the walker this result again. The result is
            // copied here and into the message; the event below moves it away and so must stay
            // last.
            walker->second.last_result = ended.result;
            (void)walker->second.walker.send(RandomWalker::SessionEnded{newer, ended.result});
        }
    }
    (void)events_.send(discovery_event::SessionEnded{info.remote_node_id, !info.walker,
                                                     std::move(ended.result),
                                                     Clock::now() - info.started_at});
    co_return Result{};
}

// Supervision calls this directly when a session fails. For a session that a peer opened there is
// no walker to tell, so only the count and the event record it.
Task<DiscoveryManager::Result> DiscoveryManager::handle(message::SessionFailed failed) {
    ++metrics_.failed_sessions;
    const auto found = sessions_.find(failed.session);
    if (found == sessions_.end())
        co_return Result{};
    const SessionInfo info = found->second;
    sessions_.erase(found);
    if (info.walker)
        report_failure_to(*info.walker);
    (void)events_.send(discovery_event::SessionFailed{
        info.remote_node_id, !info.walker, failed.error.message(), Clock::now() - info.started_at});
    co_return Result{};
}

// Sends the walker the result of its last successful session, or none if it has had no success
// yet. An id that is not in the map is ignored.
void DiscoveryManager::report_failure_to(platform::runtime::ActorId walker) {
    if (const auto found = walkers_.find(walker); found != walkers_.end())
        (void)found->second.walker.send(RandomWalker::SessionFailed{found->second.last_result});
}

Task<DiscoveryManager::Result> DiscoveryManager::handle(message::ResetWalkers) {
    reset_.wake_all();
    co_return Result{};
}

Task<DiscoveryManager::Result> DiscoveryManager::handle(message::Subscribe subscribe) {
    (void)std::move(subscribe.reply).send(events_.subscribe());
    co_return Result{};
}

Task<DiscoveryManager::Result> DiscoveryManager::handle(message::Metrics metrics) {
    (void)std::move(metrics.reply).send(metrics_);
    co_return Result{};
}

// A walker's end, plain or failed, ends the manager: the first by a stop, the second by returning
// an error. A failed session is turned into a session failure instead, and the manager runs on.
Task<DiscoveryManager::Result>
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
DiscoveryManager::on_supervision(platform::runtime::SupervisionEvent event, Context& context) {
    if (const auto* ended = std::get_if<platform::runtime::ChildTerminated>(&event)) {
        if (walkers_.contains(ended->child))
            context.stop("walker shutting down");
        // A session that stopped without its report, as on a stop from outside, holds no slot.
        sessions_.erase(ended->child);
    } else if (auto* failed = std::get_if<platform::runtime::ChildFailed>(&event)) {
        if (walkers_.contains(failed->child)) {
            co_return std::unexpected(ActorError(platform::runtime::ActorFailed{
                fmt::format("walker actor failed with error: {}", failed->error.message())}));
        }
        // The failure handler counts before it looks the session up, so without this check a child
        // whose entry is already gone would still add to the failed sessions.
        if (sessions_.contains(failed->child))
            co_return co_await handle(message::SessionFailed{failed->child, failed->error});
    }
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<DiscoveryManager::Result> DiscoveryManager::stop(Context&) {
    // There is no handle if the manager stops before its initialising step got that far. Without
    // the abort the task would wait on its subscriptions until the next change.
    if (own_node_watcher_)
        own_node_watcher_->abort();
    co_return Result{};
}

} // namespace corvane::net
