#pragma once

#include "platform/overlay/gossip.hpp"
#include "platform/runtime/actor.hpp"

#include <variant>
#include <vector>

namespace corvane::net {

/// Asks the gossip layer to join peers into one topic's overlay, as they were asked for.
class GossipJoiner {
public:
    struct JoinPeers {
        std::vector<platform::overlay::PeerId> peer_ids;
    };
    using Message = std::variant<JoinPeers>;

    using Result = platform::runtime::ActorResult;
    template <typename T> using Task = platform::runtime::Task<T>;

    explicit GossipJoiner(platform::overlay::TopicSender topic_sender)
        : topic_sender_(std::move(topic_sender)) {}

    Task<Result> handle(JoinPeers request);

private:
    platform::overlay::TopicSender topic_sender_;
};

} // namespace corvane::net
