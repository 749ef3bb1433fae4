#include "corvane/net/gossip/gossip_joiner.hpp"

namespace corvane::net {

auto GossipJoiner::handle(JoinPeers request) -> Task<Result> {
    // The list goes as it came: its order, its repeats, also empty. Which peers become
    // neighbours shows in the topic's events, not here.
    if (auto joined = co_await topic_sender_.join_peers(std::move(request.peer_ids)); !joined)
        co_return std::unexpected(platform::runtime::ActorError(joined.error()));
    co_return Result{};
}

} // namespace corvane::net
