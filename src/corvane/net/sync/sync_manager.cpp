/*
 * Runs the node's followed topics as one actor. A subscription creates the topic's overlay hold,
 * event broadcast, live inputs, topic manager and forwarding task, and later subscriptions share
 * them. The forwarding task's neighbour messages and accepted connections come back to this actor,
 * which passes them to the topic's manager through `forward`. `topics_` holds what a topic owns,
 * and dropping an entry releases it; `topics_by_actor_` leads from the id in a supervision event
 * back to the topic.
 */
#include "corvane/net/sync/sync_manager.hpp"

#include "corvane/net/sync/log_sync_protocol.hpp"
#include "corvane/net/sync/sync_overlay_forwarding.hpp"
#include "corvane/net/sync/sync_protocol_handler.hpp"

#include <vector>

namespace corvane::net {

namespace rt = platform::runtime;
namespace message = sync_manager_message;
namespace topic_message = sync_topic_manager_message;

namespace {

// Takes it that an error other than `AddressBook` is `ActorRpc`, whose pointer is used unchecked;
// a further kind of gossip error needs a branch of its own before that.
SyncManagerError from_gossip(const GossipClientError& error) {
    if (const auto* book = error.get_if<gossip_client_error::AddressBook>())
        return *book;
    return sync_manager_error::ActorRpc{error.get_if<gossip_client_error::ActorRpc>()->inner};
}

} // namespace

SyncManager::SyncManager(SyncManagerArgs args)
    : args_(std::move(args)),
      verifiers_(std::make_shared<rt::WorkerPool>(rt::WorkerPool::hardware_threads())) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncManager::start(Context& context) -> Task<Result> {
    child_spawner_ = std::make_unique<rt::ActorSpawner>();
    (void)context.self().send(message::RegisterProtocol{});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncManager::handle(message::RegisterProtocol, Context& context) -> Task<Result> {
    // Runs as a message of its own after `start`, so whoever waits for the start step does not
    // wait for the endpoint, and a refusal shows up here.
    auto registered = co_await args_.endpoint.register_protocol(
        args_.protocol_id,
        std::make_shared<SyncProtocolHandler>(SyncManagerMailbox(context.self())));
    if (!registered)
        co_return std::unexpected(rt::ActorError(registered.error()));
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncManager::handle(message::Subscribe request, Context& context) -> Task<Result> {
    // Reusing the entry keeps its first `live_mode`: a topic followed with true stays so when this
    // request says false.
    if (auto found = topics_.find(request.topic); found != topics_.end()) {
        if (found->second.topic_manager.takes_messages()) {
            (void)std::move(request.reply)
                .send(TopicSync{SyncTopicManagerMailbox(found->second.topic_manager),
                                found->second.live});
            co_return Result{};
        }
        remove_topic(request.topic); // ended, its report not yet handled
    }
    // On failure the reply goes unanswered and the error becomes this handler's result.
    auto created = co_await create_topic(request.topic, request.live_mode, context);
    if (!created)
        co_return std::unexpected(rt::ActorError(created.error()));
    (void)std::move(request.reply).send(*std::move(created));
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncManager::create_topic(core::Topic topic, bool live_mode, Context& context)
    -> Task<platform::Result<TopicSync, SyncManagerError>> {
    const auto overlay_id = log_sync_overlay_id(topic);
    // Taken before the overlay is joined, so that its first neighbours are among the events.
    auto neighbours = co_await args_.gossip.neighbours(overlay_id);
    if (!neighbours)
        co_return std::unexpected(from_gossip(neighbours.error()));
    auto overlay = co_await args_.gossip.subscribe(overlay_id);
    if (!overlay)
        co_return std::unexpected(from_gossip(overlay.error()));
    auto [events, first_receiver] =
        rt::make_broadcast<sync::SyncStreamItem>(topic_sync_event_capacity);
    // Shared with the topic manager, which may change it; subscribers get it as a pointer to
    // const, so `publish` is all they can call.
    auto live = std::make_shared<LiveInputs>();
    auto topic_manager = co_await rt::spawn<SyncTopicManager>(
        *child_spawner_, context.as_parent(),
        SyncTopicManagerArgs{args_.protocol_id, args_.store, verifiers_, std::move(events), topic,
                             args_.endpoint, args_.node_id, live});
    // Up to here nothing is recorded in the maps, so an early return just lets the locals go, the
    // overlay subscription among them.
    if (!topic_manager)
        co_return std::unexpected(sync_manager_error::ActorSpawn{topic_manager.error()});
    // The entry is inserted below without a suspension in between, as a `NeighbourUp` handled
    // before it exists would be dropped.
    auto forwarding = rt::TaskHandle::spawn(
        context.executor(),
        forward_overlay_events(*std::move(neighbours), overlay_id, topic,
                               SyncManagerMailbox(context.self()), args_.gossip));
    topics_by_actor_.insert_or_assign(topic_manager->id(), topic);
    topics_.insert_or_assign(topic, FollowedTopic{*topic_manager, live, live_mode,
                                                  std::move(first_receiver), *std::move(overlay),
                                                  std::move(forwarding)});
    co_return TopicSync{SyncTopicManagerMailbox(*std::move(topic_manager)), std::move(live)};
}

auto SyncManager::handle(message::SubscribeEvents request) -> Task<Result> {
    std::optional<SyncEventReceiver> receiver;
    // The answer for an unfollowed topic is an empty optional, not an error; the handle turns it
    // into `NoStream`.
    if (auto found = topics_.find(request.topic); found != topics_.end())
        receiver.emplace(found->second.events.resubscribe());
    (void)std::move(request.reply).send(std::move(receiver));
    co_return Result{};
}

auto SyncManager::handle(message::Unsubscribe request) -> Task<Result> {
    auto found = topics_.find(request.topic);
    if (found == topics_.end())
        co_return Result{};
    // A reference into the map entry, so `remove_topic` has to come last.
    const auto& topic_manager = found->second.topic_manager;
    // With no id named, whichever manager serves the topic is stopped. With one: a handle got
    // manager 7, which ended, and the topic now has 9; the handle's release names 7 and changes
    // nothing.
    if (request.topic_manager && *request.topic_manager != topic_manager.id())
        co_return Result{}; // a newer subscription of the topic stands
    // A topic manager that has ended takes neither; its topic is forgotten all the same.
    (void)topic_manager.send(topic_message::CloseAllSessions{});
    // Erased before the manager ends, so that its end report finds no topic and cannot take down
    // one followed anew under the same key.
    topics_by_actor_.erase(topic_manager.id());
    topic_manager.drain_and_stop();
    remove_topic(request.topic);
    co_return Result{};
}

auto SyncManager::handle(message::NeighbourUp up) -> Task<Result> {
    // Looked up here only to get `live_mode`; `forward` makes its own lookup.
    if (auto found = topics_.find(up.topic); found != topics_.end())
        forward(up.topic,
                topic_message::InitiateSync{up.node_id, up.topic, found->second.live_mode});
    co_return Result{};
}

auto SyncManager::handle(message::Accept accepted) -> Task<Result> {
    // For a topic not followed, the connection goes with the message.
    if (auto found = topics_.find(accepted.topic); found != topics_.end())
        forward(accepted.topic,
                topic_message::AcceptSync{std::move(accepted.connection), accepted.node_id,
                                          accepted.topic, found->second.live_mode});
    co_return Result{};
}

auto SyncManager::handle(message::NeighbourDown down) -> Task<Result> {
    if (topics_.contains(down.topic))
        forward(down.topic, topic_message::EndSync{down.node_id});
    co_return Result{};
}

void SyncManager::forward(const core::Topic& topic, SyncTopicManagerMessage topic_message) {
    auto found = topics_.find(topic);
    if (found == topics_.end())
        return;
    // A refused send means the manager has ended before its report was handled. The id is erased
    // first, as it is read through `found`, which `remove_topic` invalidates.
    if (found->second.topic_manager.send(std::move(topic_message)))
        return;
    topics_by_actor_.erase(found->second.topic_manager.id());
    remove_topic(topic);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncManager::on_supervision(rt::SupervisionEvent event, Context&) -> Task<Result> {
    // A topic manager that ended, normally or failing, leaves its topic to be followed afresh
    // by the next subscription.
    std::optional<rt::ActorId> ended;
    // Other supervision events leave `ended` empty and change nothing.
    if (const auto* terminated = std::get_if<rt::ChildTerminated>(&event))
        ended = terminated->child;
    else if (const auto* failed = std::get_if<rt::ChildFailed>(&event))
        ended = failed->child;
    if (!ended)
        co_return Result{};
    auto found = topics_by_actor_.find(*ended);
    if (found == topics_by_actor_.end())
        co_return Result{};
    // A copy, because the erase below destroys the stored topic.
    const auto topic = found->second;
    topics_by_actor_.erase(found);
    remove_topic(topic);
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncManager::stop(Context&) -> Task<Result> {
    // Each topic manager closes its sessions in turn and then stops, so that its peers learn of
    // the end from the sessions themselves rather than from lost connections.
    std::vector<rt::AnyActor> topic_managers;
    // All topic managers are told before any is waited for, so they share one grace period: three
    // topics are given 5 seconds together, not 15.
    for (const auto& [topic, followed] : topics_) {
        (void)followed.topic_manager.send(topic_message::CloseAllSessions{});
        followed.topic_manager.drain_and_stop();
        topic_managers.push_back(followed.topic_manager.any());
    }
    (void)co_await rt::wait_for_ends(std::move(topic_managers), stop_grace);
    co_return Result{};
}

void SyncManager::remove_topic(const core::Topic& topic) {
    // Dropping the entry aborts the forwarding task and releases the overlay subscription: the
    // last hold on it leaves the overlay.
    topics_.erase(topic);
}

} // namespace corvane::net
