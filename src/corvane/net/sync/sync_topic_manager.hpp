#pragma once

#include "corvane/net/endpoint/endpoint_api.hpp"
#include "corvane/net/sync/live_inputs.hpp"
#include "corvane/net/sync/sync_poller.hpp"
#include "corvane/net/sync/sync_session.hpp"
#include "corvane/net/sync/sync_topic_manager_messages.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "corvane/sync/manager/session_manager.hpp"
#include "corvane/sync/manager/topic_session_map.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace corvane::net {

struct SyncTopicManagerArgs {
    std::string protocol_id;
    store::SqliteStore store;
    /// Check the signatures its sessions receive.
    std::shared_ptr<platform::runtime::WorkerPool> verifiers;
    /// The topic's sync events; the sync manager keeps a receiver of them.
    sync::SyncStreamSender events;
    core::Topic topic;
    EndpointApi endpoint;
    core::VerifyingKey node_id;
    /// Where the topic's sync handles publish: this manager keeps it to its live sessions.
    std::shared_ptr<LiveInputs> live;
};

/// Owns every sync session of one topic: starts them with the topic's peers, as initiator or on
/// a connection a peer opened, lists their live inputs for the node's new operations, closes
/// them, and syncs a wanted node again a while after its session ended too early.
///
/// Both neighbours of an overlay learn of each other, and one session between them carries
/// everything both ways: the one with the smaller id opens it at once, the other only when none
/// is open after a while, so that a whole history is not caught up on twice. Its sessions run on a
/// thread of its own, its poller on another: a session checks the signatures of a whole batch
/// without pausing, and an event stream on the same thread would fall behind and end sessions.
class SyncTopicManager {
public:
    using Message = SyncTopicManagerMessage;
    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<SyncTopicManager>;

    /// How long after an early end a wanted node is synced again; bounds how often a failing
    /// peer is contacted for one session.
    static constexpr platform::runtime::Duration resync_delay = std::chrono::seconds(5);
    /// How long a stop waits for sessions to send their close to their peers.
    static constexpr platform::runtime::Duration close_grace = std::chrono::seconds(2);

    explicit SyncTopicManager(SyncTopicManagerArgs args);
    /// Closes the live inputs: the topic's handles publish no more.
    ~SyncTopicManager();
    SyncTopicManager(const SyncTopicManager&) = delete;
    SyncTopicManager& operator=(const SyncTopicManager&) = delete;
    SyncTopicManager(SyncTopicManager&&) = delete;
    SyncTopicManager& operator=(SyncTopicManager&&) = delete;

    Task<Result> start(Context& context);
    Task<Result> handle(sync_topic_manager_message::InitiateSync request, Context& context);
    Task<Result> handle(sync_topic_manager_message::AcceptSync request, Context& context);
    Task<Result> handle(sync_topic_manager_message::Resync request, Context& context);
    Task<Result> handle(sync_topic_manager_message::CloseAllSessions request);
    Task<Result> handle(sync_topic_manager_message::EndSync request);
    Task<Result> handle(sync_topic_manager_message::SessionFellBehind request, Context& context);
    Task<Result> handle(sync_topic_manager_message::ResyncAll request, Context& context);
    Task<Result> on_supervision(platform::runtime::SupervisionEvent event, Context& context);
    Task<Result> stop(Context& context);

private:
    struct RunningSession {
        platform::runtime::ActorRef<SyncSession> actor;
        SessionCloser closer;
    };

    Task<Result> start_session(core::VerifyingKey node_id, core::Topic topic, bool live_mode,
                               std::optional<platform::quic::Connection> connection,
                               Context& context);
    /// Closes the topic's sessions in `session_ids`; one whose input is full is ended at once.
    void close_sessions(const std::set<std::uint64_t>& session_ids);
    /// Ends the session now, and syncs its node again later if it is still wanted.
    void restart(std::uint64_t session_id, Context& context);
    void close_now(std::uint64_t session_id);
    /// The node the session was with, if it is still registered.
    std::optional<core::VerifyingKey> node_of(std::uint64_t session_id) const;
    void forget(std::uint64_t session_id);

    SyncTopicManagerArgs args_;
    std::unique_ptr<platform::runtime::ActorSpawner> spawner_;
    std::unique_ptr<platform::runtime::ActorSpawner> poller_spawner_;
    std::optional<sync::SessionManager> session_manager_;
    std::optional<platform::runtime::ActorRef<SyncPoller>> poller_;
    sync::TopicSessionMap<sync::SessionHandle> handles_;
    std::map<core::VerifyingKey, std::set<std::uint64_t>> node_sessions_;
    std::set<core::VerifyingKey> nodes_;
    std::map<platform::runtime::ActorId, std::uint64_t> actor_sessions_;
    std::map<std::uint64_t, RunningSession> session_actors_;
    std::uint64_t next_session_id_ = 0;
};

} // namespace corvane::net
