#include "corvane/net/gossip/gossip_receiver.hpp"

namespace corvane::net {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipReceiver::start(Context& context) -> Task<Result> {
    (void)context.self().send(AwaitJoined{});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipReceiver::handle(AwaitJoined, Context& context) -> Task<Result> {
    // The stream adds a neighbour to its set before it yields the neighbour's up event, so the
    // event that makes the topic join is not passed on: its neighbour is in `Joined` instead.
    // Events taken before that are dropped; the stream's end (`Closed`) fails the receiver.
    while (topic_events_.neighbors().empty()) {
        if (auto item = co_await topic_events_.next(); !item)
            co_return std::unexpected(platform::runtime::ActorError(item.error()));
    }
    const auto& neighbours = topic_events_.neighbors();
    (void)session_.send(gossip_session_message::Joined{{neighbours.begin(), neighbours.end()}});
    (void)context.self().send(Next{});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipReceiver::handle(Next, Context& context) -> Task<Result> {
    auto item = co_await topic_events_.next();
    if (!item) {
        context.stop("channel closed");
        co_return Result{};
    }
    (void)session_.send(gossip_session_message::Event{*std::move(item)});
    (void)context.self().send(Next{});
    co_return Result{};
}

} // namespace corvane::net
