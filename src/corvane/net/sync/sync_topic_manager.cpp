/*
 * Runs the sessions of one topic as child actors and keeps several tables about them in step.
 * start_session() fills the tables and forget() empties them, while nodes_ separately holds the
 * nodes that are still wanted. A session ends through a close queued on its input, through its
 * closer, or by itself, which on_supervision() hears of. After a failure or a restart the node
 * comes back as a delayed Resync message, which checks the tables again before it opens anything.
 */
#include "corvane/net/sync/sync_topic_manager.hpp"

#include "platform/base/invariant.hpp"

#include <algorithm>
#include <vector>

namespace corvane::net {

namespace rt = platform::runtime;
namespace message = sync_topic_manager_message;

SyncTopicManager::SyncTopicManager(SyncTopicManagerArgs args) : args_(std::move(args)) {}

SyncTopicManager::~SyncTopicManager() {
    args_.live->close();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::start(Context& context) -> Task<Result> {
    spawner_ = std::make_unique<rt::ActorSpawner>();
    poller_spawner_ = std::make_unique<rt::ActorSpawner>();
    // The session manager has to exist before the poller is spawned, since the poller takes its
    // event stream.
    session_manager_.emplace(args_.store, args_.verifiers);
    auto poller = co_await rt::spawn<SyncPoller>(
        *poller_spawner_, context.as_parent(),
        SyncPollerArgs{session_manager_->event_stream(), args_.events});
    if (!poller)
        co_return std::unexpected(rt::ActorError(poller.error()));
    poller_.emplace(*std::move(poller));
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::handle(message::InitiateSync request, Context& context) -> Task<Result> {
    // Recorded as wanted before the ids are compared, because the delayed Resync skips any node
    // that is not in nodes_.
    nodes_.insert(request.node_id);
    // The side with the larger id waits. If this node is 7 and the peer is 3, then 3 < 7 and a
    // Resync is queued for 5 seconds later, which opens a session only if none with the peer is
    // registered by then. Node 3 sees 7 < 3 fail and starts at once.
    if (request.node_id < args_.node_id) {
        context.send_after(resync_delay, message::Resync{request.node_id, request.live_mode});
        co_return Result{};
    }
    co_return co_await start_session(request.node_id, request.topic, request.live_mode,
                                     std::nullopt, context);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::handle(message::AcceptSync request, Context& context) -> Task<Result> {
    // The node is not added to nodes_ here, so a failed accepted session is retried only if the
    // node was also asked for through InitiateSync.
    co_return co_await start_session(request.node_id, request.topic, request.live_mode,
                                     std::move(request.connection), context);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::handle(message::Resync request, Context& context) -> Task<Result> {
    // Things may have changed during the delay: the node may have been given up by EndSync, or a
    // session with it may have been registered, for instance one the peer opened.
    if (!nodes_.contains(request.node_id) || node_sessions_.contains(request.node_id))
        co_return Result{};
    co_return co_await start_session(request.node_id, args_.topic, request.live_mode, std::nullopt,
                                     context);
}

auto SyncTopicManager::handle(message::CloseAllSessions) -> Task<Result> {
    close_sessions(handles_.ids(args_.topic));
    // With no node wanted, Resync messages still waiting do nothing when they arrive, and a
    // session that fails while closing is not retried.
    nodes_.clear();
    co_return Result{};
}

auto SyncTopicManager::handle(message::EndSync request) -> Task<Result> {
    // Erased before the early return, so that a pending Resync is called off even when the node
    // has no session.
    nodes_.erase(request.node_id);
    auto sessions = node_sessions_.find(request.node_id);
    if (sessions == node_sessions_.end())
        co_return Result{};
    // close_sessions() demands a handle for each id, so the node's ids are narrowed to those
    // handles_ lists: {2, 5} against {1, 2} leaves {2}. The result is a set of its own because
    // forget() may erase the node's entry during the closing.
    const auto of_topic = handles_.ids(args_.topic);
    std::set<std::uint64_t> closing;
    std::ranges::set_intersection(sessions->second, of_topic,
                                  std::inserter(closing, closing.end()));
    close_sessions(closing);
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::handle(message::SessionFellBehind request, Context& context)
    -> Task<Result> {
    restart(request.session_id, context);
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::handle(message::ResyncAll, Context& context) -> Task<Result> {
    for (const auto session_id : handles_.ids(args_.topic))
        restart(session_id, context);
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::on_supervision(rt::SupervisionEvent event, Context& context)
    -> Task<Result> {
    if (const auto* ended = std::get_if<rt::ChildTerminated>(&event)) {
        // Done, or ended here already: nothing to retry.
        if (auto found = actor_sessions_.find(ended->child); found != actor_sessions_.end())
            forget(found->second);
    } else if (const auto* failed = std::get_if<rt::ChildFailed>(&event)) {
        // A session that restart() or close_sessions() has already forgotten is not found here, so
        // its late failure does not queue a second resync.
        if (auto found = actor_sessions_.find(failed->child); found != actor_sessions_.end()) {
            const auto session_id = found->second;
            // Looked up before forget(), which removes the session from the table node_of()
            // searches.
            const auto node_id = node_of(session_id);
            forget(session_id);
            if (node_id && nodes_.contains(*node_id))
                context.send_after(resync_delay, message::Resync{*node_id, true});
        }
    }
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::stop(Context&) -> Task<Result> {
    // The sessions end with this manager's thread; the closes queued for them get a moment to
    // reach their peers first.
    std::vector<rt::AnyActor> sessions;
    for (const auto& [session_id, session] : session_actors_)
        sessions.push_back(session.actor.any());
    // The first wait lets sessions finish by themselves. The second, after the closers have fired,
    // has its own close_grace, so a stop may wait 2 + 2 = 4 seconds.
    if (co_await rt::wait_for_ends(sessions, close_grace))
        co_return Result{};
    // Those still running are closed, so that they unwind before their thread goes.
    for (auto& [session_id, session] : session_actors_)
        (void)std::move(session.closer).send(std::monostate{});
    (void)co_await rt::wait_for_ends(std::move(sessions), close_grace);
    co_return Result{};
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto SyncTopicManager::start_session(core::VerifyingKey node_id, core::Topic topic, bool live_mode,
                                     std::optional<platform::quic::Connection> connection,
                                     Context& context) -> Task<Result> {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto session = co_await rt::spawn<SyncSession>(*spawner_, context.as_parent(), args_.endpoint);
    if (!session)
        co_return std::unexpected(rt::ActorError(session.error()));
    // Ids count up from 0 and are not reused by this manager, so a late SessionFellBehind cannot
    // hit a newer session.
    const auto session_id = next_session_id_++;
    SyncTopicManagerMailbox self(context.self());
    // The callback holds a mailbox and the id, not this object, and only posts a message: the
    // restart then runs as a message of this manager instead of inside the caller.
    auto protocol = co_await session_manager_->start_session(
        session_id, node_id, topic, live_mode,
        [self, session_id] { (void)self.send(message::SessionFellBehind{session_id}); });
    auto handle = session_manager_->session_handle(session_id);
    if (!handle)
        platform::invariant_broken("we just created this session");
    // The live inputs get their copy first, as the next line moves the handle away.
    args_.live->add(session_id, *handle);
    handles_.insert(session_id, topic, *std::move(handle));
    node_sessions_[node_id].insert(session_id);
    auto [closer, closing] = rt::make_oneshot<std::monostate>();
    // Both directions are kept: supervision events name the actor, while closing and forgetting
    // start from the session id. They are filled before the session gets its first message, so
    // that its end finds them.
    actor_sessions_.insert_or_assign(session->id(), session_id);
    session_actors_.insert_or_assign(session_id, RunningSession{*session, std::move(closer)});

    // A connection passed in was opened by the peer, so the session accepts on it; without one the
    // session connects to the node itself.
    SyncSession::Message start =
        connection
            ? SyncSession::Message(sync_session_message::Accept{std::move(protocol),
                                                                *std::move(connection), topic,
                                                                session_id, std::move(closing)})
            : SyncSession::Message(sync_session_message::Initiate{std::move(protocol),
                                                                  args_.protocol_id, node_id, topic,
                                                                  session_id, std::move(closing)});
    if (auto sent = session->send(std::move(start)); !sent)
        co_return std::unexpected(rt::ActorError(sent.error().error()));
    co_return Result{};
}

// Each id must still have a handle in handles_; an unknown one breaks the invariant.
void SyncTopicManager::close_sessions(const std::set<std::uint64_t>& session_ids) {
    for (const auto session_id : session_ids) {
        const auto* handle = handles_.value(session_id);
        if (!handle)
            platform::invariant_broken("session handle exists");
        // When the close was queued, or the input is closed already, the tables stay as they are
        // until the supervision event for the session arrives.
        if (handle->try_send(sync::live_item::Close{}) || handle->is_closed())
            continue;
        // Too far behind to take the close in turn: it ends now, and is not synced again.
        close_now(session_id);
        forget(session_id);
    }
}

void SyncTopicManager::restart(std::uint64_t session_id, Context& context) {
    if (!session_actors_.contains(session_id))
        return; // ended already
    // The order matters: the closer lives in the entry that forget() erases, and a closer dropped
    // unfired leaves the connection open. The node too has to be read before its session is
    // forgotten.
    close_now(session_id);
    const auto node_id = node_of(session_id);
    forget(session_id);
    if (node_id && nodes_.contains(*node_id))
        context.send_after(resync_delay, message::Resync{*node_id, true});
}

// Fires the closer, which makes the session close its connection, and leaves the tables alone. An
// id that is no longer registered is passed over.
void SyncTopicManager::close_now(std::uint64_t session_id) {
    if (auto found = session_actors_.find(session_id); found != session_actors_.end())
        (void)std::move(found->second.closer).send(std::monostate{});
}

// Searches all nodes, as no table leads from a session to its node.
std::optional<core::VerifyingKey> SyncTopicManager::node_of(std::uint64_t session_id) const {
    for (const auto& [node_id, sessions] : node_sessions_) {
        if (sessions.contains(session_id))
            return node_id;
    }
    return std::nullopt;
}

// Undoes what start_session() registered. It does not end the actor, so a session that is still
// running must be closed first.
void SyncTopicManager::forget(std::uint64_t session_id) {
    args_.live->remove(session_id);
    handles_.remove(session_id);
    for (auto node = node_sessions_.begin(); node != node_sessions_.end();) {
        node->second.erase(session_id);
        // A node without sessions has no entry, so that the table does not grow with the nodes
        // ever met; for a resync both mean the same.
        node = node->second.empty() ? node_sessions_.erase(node) : std::next(node);
    }
    // The actor's id is read from the entry, so the reverse mapping goes before the entry itself.
    if (auto found = session_actors_.find(session_id); found != session_actors_.end()) {
        actor_sessions_.erase(found->second.actor.id());
        session_actors_.erase(found);
    }
    session_manager_->end_session(session_id);
}

} // namespace corvane::net
