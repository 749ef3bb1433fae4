/*
 * Declares the actor through which the node's gossip state passes, with one `handle` overload for
 * each alternative of its message variant. Sessions are its children: it holds references to them
 * in `topics_`, and they report back through its mailbox. The layer, the spawner and the event
 * channel are absent after construction and are filled by `start`, which has to succeed before
 * subscriptions can be served.
 */
#pragma once

#include "corvane/net/address_book/address_book.hpp"
#include "corvane/net/endpoint/endpoint_api.hpp"
#include "corvane/net/gossip/gossip_messages.hpp"
#include "corvane/net/gossip/gossip_session.hpp"
#include "corvane/net/gossip/gossip_settings.hpp"
#include "corvane/net/gossip/gossip_topic_table.hpp"
#include "platform/overlay/gossip.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/loop.hpp"

#include <memory>
#include <optional>

namespace corvane::net {

// Kept whole for the actor's life: `start` reads the settings, endpoint and network id, and each
// new session is given the node id and the address book.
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
    // Takes the context because the new session needs this actor as its parent and its mailbox to
    // report to.
    Task<Result> handle(gossip_manager_message::Subscribe request, Context& context);
    Task<Result> handle(gossip_manager_message::Unsubscribe request);
    Task<Result> handle(gossip_manager_message::JoinPeers request);
    Task<Result> handle(gossip_manager_message::Joined joined);
    Task<Result> handle(gossip_manager_message::NeighbourUp up);
    Task<Result> handle(gossip_manager_message::NeighbourDown down);
    Task<Result> handle(gossip_manager_message::Received received);
    Task<Result> handle(gossip_manager_message::SubscribeEvents request);
    Task<Result> handle(gossip_manager_message::Neighbours request);
    Task<Result> handle(gossip_manager_message::Shutdown request);
    Task<Result> on_supervision(platform::runtime::SupervisionEvent event, Context& context);

private:
    void change_neighbours(platform::runtime::ActorId session_id, const core::VerifyingKey& node_id,
                           bool up);
    void send_event(GossipTopicEvent event) const;

    GossipManagerArgs args_;
    // Empty before `start` and again after `Shutdown`.
    std::optional<platform::overlay::Gossip> gossip_;
    // Sessions are handed the raw pointer, so the spawner must outlive their use of it; being on
    // the heap, it keeps its address if the manager is moved.
    std::unique_ptr<platform::runtime::ActorSpawner> spawner_;
    GossipTopicTable<platform::runtime::ActorRef<GossipSession>> topics_;
    // Outlasts `Shutdown`, so requests for events can still be answered after the layer is gone.
    std::optional<platform::runtime::BroadcastSender<GossipTopicEvent>> events_;
};

} // namespace corvane::net
