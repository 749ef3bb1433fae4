#pragma once

#include "corvane/net/endpoint/endpoint_api.hpp"
#include "corvane/net/errors/network_errors.hpp"
#include "corvane/net/gossip/gossip_client.hpp"
#include "corvane/net/sync/sync_manager_messages.hpp"
#include "corvane/net/sync/sync_topic_manager.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane::net {

struct SyncManagerArgs {
    std::string protocol_id;
    store::SqliteStore store;
    EndpointApi endpoint;
    GossipClient gossip;
    /// This node's id, which decides which of two neighbours opens their session.
    core::VerifyingKey node_id;
};

/// The node's log synchronisation: one topic manager per followed topic, the topic's event
/// broadcast, and a gossip overlay of the topic's own in which its sync peers come and go. It
/// takes the node's incoming sync connections and routes each to its topic's manager.
class SyncManager {
public:
    using Message = SyncManagerMessage;
    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<SyncManager>;

    /// How long a stop waits for the topic managers to close their sessions.
    static constexpr platform::runtime::Duration stop_grace = std::chrono::seconds(5);

    explicit SyncManager(SyncManagerArgs args);

    Task<Result> start(Context& context);
    Task<Result> handle(sync_manager_message::RegisterProtocol request, Context& context);
    Task<Result> handle(sync_manager_message::Subscribe request, Context& context);
    Task<Result> handle(sync_manager_message::SubscribeEvents request);
    Task<Result> handle(sync_manager_message::Unsubscribe request);
    Task<Result> handle(sync_manager_message::NeighbourUp up);
    Task<Result> handle(sync_manager_message::Accept accepted);
    Task<Result> handle(sync_manager_message::NeighbourDown down);
    Task<Result> on_supervision(platform::runtime::SupervisionEvent event, Context& context);
    Task<Result> stop(Context& context);

private:
    using TopicManagerRef = platform::runtime::ActorRef<SyncTopicManager>;

    struct FollowedTopic {
        TopicManagerRef topic_manager;
        std::shared_ptr<LiveInputs> live;
        bool live_mode;
        /// Kept unread: the broadcast always has a receiver while the topic is followed, and
        /// new ones are made from it.
        SyncEventReceiver events;
        GossipSubscription overlay;
        platform::runtime::TaskHandle forwarding;
    };

    Task<platform::Result<TopicSync, SyncManagerError>>
    create_topic(core::Topic topic, bool live_mode, Context& context);
    void remove_topic(const core::Topic& topic);
    /// Hands a message to the topic's manager; one that has ended is forgotten with its topic,
    /// and the message, with any connection in it, dropped.
    void forward(const core::Topic& topic, SyncTopicManagerMessage message);

    SyncManagerArgs args_;
    /// Shared by every topic's sessions, which check the signatures of what they receive on it.
    std::shared_ptr<platform::runtime::WorkerPool> verifiers_;
    std::unique_ptr<platform::runtime::ActorSpawner> child_spawner_;
    std::map<core::Topic, FollowedTopic> topics_;
    std::map<platform::runtime::ActorId, core::Topic> topics_by_actor_;
};

} // namespace corvane::net
