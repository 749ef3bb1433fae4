#pragma once

#include "corvane/net/gossip/gossip_channels.hpp"
#include "corvane/net/gossip/gossip_sender.hpp"
#include "platform/runtime/actor.hpp"

#include <variant>

namespace corvane::net {

/// Takes a topic's published payloads out of its publish queue, one per message, and hands each
/// to the topic's sender; stops once every publisher has gone and the queue is drained.
class GossipListener {
public:
    struct Next {};
    using Message = std::variant<Next>;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<GossipListener>;

    GossipListener(GossipPublishReceiver publish_queue,
                   platform::runtime::ActorRef<GossipSender> sender)
        : publish_queue_(std::move(publish_queue)), sender_(std::move(sender)) {}

    Task<Result> start(Context& context);
    Task<Result> handle(Next next, Context& context);

private:
    GossipPublishReceiver publish_queue_;
    platform::runtime::ActorRef<GossipSender> sender_;
};

} // namespace corvane::net
