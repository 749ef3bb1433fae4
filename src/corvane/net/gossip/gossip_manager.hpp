#pragma once

#include "corvane/net/address_book/address_book.hpp"
#include "corvane/net/endpoint/endpoint_api.hpp"
#include "corvane/net/gossip/gossip_messages.hpp"
#include "corvane/net/gossip/gossip_session.hpp"
#include "corvane/net/gossip/gossip_settings.hpp"
#include "platform/overlay/gossip.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/loop.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace corvane::net {

struct GossipManagerArgs {
    GossipSettings settings;
    AddressBook address_book;
    EndpointApi endpoint;
    core::VerifyingKey node_id;
    core::NetworkId network_id;
};

/// Owns the node's gossip layer and its membership of per-topic overlays: one session per
/// subscribed topic, the subscriptions' channels, every topic's neighbours, and the topic events
/// of all overlays.
class GossipManager {
public:
    using Message = GossipManagerMessage;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<GossipManager>;

    explicit GossipManager(GossipManagerArgs args);

    Task<Result> start(Context& context);
    Task<Result> handle(gossip_manager_message::RegisterProtocol request);
    Task<Result> handle(gossip_manager_message::Subscribe request, Context& context);
    Task<Result> handle(gossip_manager_message::Unsubscribe request);
    Task<Result> handle(gossip_manager_message::JoinPeers request);
    Task<Result> handle(gossip_manager_message::Joined joined);
    Task<Result> handle(gossip_manager_message::NeighbourUp up);
    Task<Result> handle(gossip_manager_message::NeighbourDown down);
    Task<Result> handle(gossip_manager_message::Received received);
    Task<Result> handle(gossip_manager_message::SubscribeEvents request);
    Task<Result> handle(gossip_manager_message::Shutdown request);
    Task<Result> on_supervision(platform::runtime::SupervisionEvent event, Context& context);

private:
    /// Forgets a session that ended or was unsubscribed; the topic's entries go only when it is
    /// the topic's current session, since a replaced session's end says nothing of its topic.
    void forget_session(platform::runtime::ActorId session_id);
    void send_event(GossipTopicEvent event) const;

    GossipManagerArgs args_;
    std::optional<platform::overlay::Gossip> gossip_;
    std::unique_ptr<platform::runtime::ActorSpawner> spawner_;
    struct SessionRecord {
        core::Topic topic;
        platform::runtime::ActorRef<GossipSession> session;
    };

    std::map<platform::runtime::ActorId, SessionRecord> sessions_;
    /// The topic's current session: the last one subscribed.
    std::map<core::Topic, platform::runtime::ActorId> current_sessions_;
    std::map<core::Topic, GossipTopicChannels> topic_channels_;
    std::map<platform::runtime::ActorId, JoinedSignal> joined_signals_;
    std::map<core::Topic, std::set<core::VerifyingKey>> neighbours_;
    std::optional<platform::runtime::BroadcastSender<GossipTopicEvent>> events_;
};

} // namespace corvane::net
