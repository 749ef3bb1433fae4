#include "corvane/net/gossip/gossip_session.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"

#include <chrono>

namespace corvane::net {

namespace rt = platform::runtime;

namespace {

/// How long the session gives its workers to end, all side by side, when one of them ended, and
/// each of them when the session stops.
constexpr rt::Duration worker_end_wait = std::chrono::milliseconds(100);

struct WorkerStopTimedOut {
    static constexpr std::string_view name = "WorkerStopTimedOut";
    static constexpr std::string_view text = "a worker of the gossip session did not stop in time";
};
class SessionStopError : public platform::ErrorOf<WorkerStopTimedOut> {
public:
    using ErrorOf::ErrorOf;
};

} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipSession::spawn_workers(Context& context)
    -> Task<platform::Result<Workers, rt::SpawnError>> {
    rt::Loop& loop = *args_->spawner;
    // One after the other, each started before the next, so that a worker that cannot start
    // leaves the later ones unstarted.
    auto receiver = co_await rt::spawn<GossipReceiver>(loop, context.as_parent(),
                                                       std::move(args_->topic_events),
                                                       GossipSessionMailbox(context.self()));
    if (!receiver)
        co_return std::unexpected(receiver.error());
    auto sender = co_await rt::spawn<GossipSender>(loop, context.as_parent(), args_->topic_sender,
                                                   std::move(args_->joined));
    if (!sender)
        co_return std::unexpected(sender.error());
    auto listener = co_await rt::spawn<GossipListener>(loop, context.as_parent(),
                                                       std::move(args_->publish_queue), *sender);
    if (!listener)
        co_return std::unexpected(listener.error());
    auto joiner =
        co_await rt::spawn<GossipJoiner>(loop, context.as_parent(), std::move(args_->topic_sender));
    if (!joiner)
        co_return std::unexpected(joiner.error());
    auto healer = co_await rt::spawn<GossipHealer>(
        loop, context.as_parent(),
        GossipHealerArgs{args_->address_book, args_->node_id, args_->topic,
                         GossipSessionMailbox(context.self())});
    if (!healer)
        co_return std::unexpected(healer.error());
    co_return Workers{*std::move(receiver), *std::move(sender), *std::move(listener),
                      *std::move(joiner), *std::move(healer)};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipSession::start(Context& context) -> Task<Result> {
    auto workers = co_await spawn_workers(context);
    if (!workers)
        co_return std::unexpected(rt::ActorError(workers.error()));
    workers_.emplace(*std::move(workers));
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipSession::handle(gossip_session_message::Event event, Context& context) -> Task<Result> {
    const rt::ActorId id = context.id();
    std::visit(
        [&](auto& happened) {
            using E = std::decay_t<decltype(happened)>;
            namespace event = platform::overlay::event;
            if constexpr (std::is_same_v<E, event::Received>) {
                (void)args_->manager.send(gossip_manager_message::Received{
                    id, platform::Bytes(*happened.content), node_id_of(happened.delivered_from),
                    args_->topic, happened.scope});
            } else if constexpr (std::is_same_v<E, event::NeighborUp>) {
                (void)args_->manager.send(
                    gossip_manager_message::NeighbourUp{id, node_id_of(happened.peer)});
            } else if constexpr (std::is_same_v<E, event::NeighborDown>) {
                (void)args_->manager.send(
                    gossip_manager_message::NeighbourDown{id, node_id_of(happened.peer)});
            }
            // A lag notice is the receiver's business: the manager has nothing to do with it.
        },
        event.event);
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipSession::handle(gossip_session_message::Joined joined, Context& context)
    -> Task<Result> {
    std::vector<core::VerifyingKey> peers;
    peers.reserve(joined.neighbours.size());
    for (const auto& neighbour : joined.neighbours)
        peers.push_back(node_id_of(neighbour));
    (void)args_->manager.send(
        gossip_manager_message::Joined{context.id(), std::move(peers), args_->topic});
    co_return Result{};
}

auto GossipSession::handle(gossip_session_message::JoinPeers request) -> Task<Result> {
    (void)workers_->joiner.send(GossipJoiner::JoinPeers{std::move(request.peer_ids)});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipSession::on_supervision(rt::SupervisionEvent event, Context& context) -> Task<Result> {
    if (!std::holds_alternative<rt::ChildTerminated>(event) &&
        !std::holds_alternative<rt::ChildFailed>(event))
        co_return Result{};
    (void)co_await rt::wait_for_ends(workers(), worker_end_wait);
    context.stop("lost connection to gossip overlay");
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipSession::stop(Context&) -> Task<Result> {
    if (!workers_)
        co_return Result{};
    // The healer may be waiting on the address book: it is not waited for. The others end in
    // order, each within the bound, so that a stuck worker cannot hold the manager's thread.
    workers_->healer.stop();
    bool all_ended = true;
    for (const auto& worker : {workers_->joiner.any(), workers_->sender.any(),
                               workers_->receiver.any(), workers_->listener.any()}) {
        worker.stop();
        all_ended = co_await rt::wait_for_ends({worker}, worker_end_wait) && all_ended;
    }
    if (!all_ended)
        co_return std::unexpected(rt::ActorError(SessionStopError(WorkerStopTimedOut{})));
    co_return Result{};
}

std::vector<rt::AnyActor> GossipSession::workers() const {
    return {workers_->receiver.any(), workers_->sender.any(), workers_->listener.any(),
            workers_->joiner.any(), workers_->healer.any()};
}

} // namespace corvane::net
