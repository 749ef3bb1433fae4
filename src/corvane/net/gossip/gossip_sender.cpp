#include "corvane/net/gossip/gossip_sender.hpp"

namespace corvane::net {

namespace {

platform::runtime::Task<void> wait_for_gate(JoinedGate joined,
                                            platform::runtime::ActorRef<GossipSender> sender) {
    (void)co_await joined.receive(); // fired or dropped unfired: the gate opens either way
    (void)sender.send(GossipSender::GateOpened{});
}

} // namespace

GossipSender::GossipSender(platform::overlay::TopicSender topic_sender, JoinedGate joined)
    : topic_sender_(std::move(topic_sender)), joined_(std::move(joined)) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipSender::start(Context& context) -> Task<Result> {
    // Sent before anybody knows the sender, so the first message in its mailbox.
    (void)context.self().send(AwaitJoined{*std::move(joined_)});
    joined_.reset();
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipSender::handle(AwaitJoined await_joined, Context& context) -> Task<Result> {
    // The wait runs beside the mailbox, so that payloads arriving meanwhile are held here under
    // the bound instead of piling up in the mailbox.
    gate_wait_.emplace(platform::runtime::TaskHandle::spawn(
        context.executor(), wait_for_gate(std::move(await_joined.joined), context.self())));
    co_return Result{};
}

auto GossipSender::handle(GateOpened) -> Task<Result> {
    gate_open_ = true;
    gate_wait_.reset();
    while (!waiting_.empty()) {
        platform::Bytes payload = std::move(waiting_.front());
        waiting_.pop_front();
        if (auto sent = co_await send(std::move(payload)); !sent)
            co_return sent;
    }
    co_return Result{};
}

auto GossipSender::handle(Broadcast broadcast) -> Task<Result> {
    if (gate_open_)
        co_return co_await send(std::move(broadcast.payload));
    if (waiting_.size() == gossip_sender_max_waiting)
        waiting_.pop_front();
    waiting_.push_back(std::move(broadcast.payload));
    co_return Result{};
}

auto GossipSender::send(platform::Bytes payload) -> Task<Result> {
    if (auto sent = co_await topic_sender_.broadcast(std::move(payload)); !sent)
        co_return std::unexpected(platform::runtime::ActorError(sent.error()));
    co_return Result{};
}

} // namespace corvane::net
