#pragma once

#include "corvane/net/gossip/gossip_messages.hpp"
#include "platform/overlay/gossip.hpp"
#include "platform/runtime/actor.hpp"

#include <variant>

namespace corvane::net {

/// Reads a topic's event stream: waits for the topic's first neighbours and reports them to the
/// session as `Joined`, then hands it every later event, unchanged and in order.
class GossipReceiver {
public:
    struct AwaitJoined {};
    struct Next {};
    using Message = std::variant<AwaitJoined, Next>;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;
    using Context = platform::runtime::ActorContext<GossipReceiver>;

    GossipReceiver(platform::overlay::TopicEvents topic_events, GossipSessionMailbox session)
        : topic_events_(std::move(topic_events)), session_(std::move(session)) {}

    Task<Result> start(Context& context);
    Task<Result> handle(AwaitJoined await_joined, Context& context);
    Task<Result> handle(Next next, Context& context);

private:
    platform::overlay::TopicEvents topic_events_;
    GossipSessionMailbox session_;
};

} // namespace corvane::net
