#pragma once

#include "corvane/net/address_book/address_book.hpp"
#include "corvane/net/gossip/gossip_healer.hpp"
#include "corvane/net/gossip/gossip_joiner.hpp"
#include "corvane/net/gossip/gossip_listener.hpp"
#include "corvane/net/gossip/gossip_messages.hpp"
#include "corvane/net/gossip/gossip_receiver.hpp"
#include "corvane/net/gossip/gossip_sender.hpp"
#include "platform/overlay/gossip.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/loop.hpp"

#include <optional>

namespace corvane::net {

struct GossipSessionArgs {
    core::Topic topic;
    core::VerifyingKey node_id;
    AddressBook address_book;
    platform::overlay::TopicEvents topic_events;
    platform::overlay::TopicSender topic_sender;
    GossipPublishReceiver publish_queue;
    JoinedGate joined;
    GossipManagerMailbox manager;
    /// The manager's thread for its children; it outlives every actor on it.
    platform::runtime::Loop* spawner;
};

/// Runs one subscribed topic on the gossip overlay: owns the topic's five workers, passes the
/// overlay's events up to the manager and join requests down to the joiner, and ends as soon as
/// any worker ends.
class GossipSession {
public:
    using Message = GossipSessionMessage;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<GossipSession>;

    explicit GossipSession(GossipSessionArgs args) : args_(std::move(args)) {}

    Task<Result> start(Context& context);
    Task<Result> handle(gossip_session_message::Event event, Context& context);
    Task<Result> handle(gossip_session_message::Joined joined, Context& context);
    Task<Result> handle(gossip_session_message::JoinPeers request);
    Task<Result> on_supervision(platform::runtime::SupervisionEvent event, Context& context);
    Task<Result> stop(Context& context);

private:
    struct Workers {
        platform::runtime::ActorRef<GossipReceiver> receiver;
        platform::runtime::ActorRef<GossipSender> sender;
        platform::runtime::ActorRef<GossipListener> listener;
        platform::runtime::ActorRef<GossipJoiner> joiner;
        platform::runtime::ActorRef<GossipHealer> healer;
    };

    Task<platform::Result<Workers, platform::runtime::SpawnError>> spawn_workers(Context& context);
    std::vector<platform::runtime::AnyActor> workers() const;

    std::optional<GossipSessionArgs> args_;
    std::optional<Workers> workers_;
};

} // namespace corvane::net
