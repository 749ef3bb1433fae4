#include "corvane/net/gossip/gossip_listener.hpp"

namespace corvane::net {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipListener::start(Context& context) -> Task<Result> {
    (void)context.self().send(Next{});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipListener::handle(Next, Context& context) -> Task<Result> {
    auto payload = co_await publish_queue_.receive();
    if (!payload) {
        context.stop("receiver channel closed");
        co_return Result{};
    }
    (void)sender_.send(GossipSender::Broadcast{*std::move(payload)}); // a gone sender loses it
    (void)context.self().send(Next{});
    co_return Result{};
}

} // namespace corvane::net
