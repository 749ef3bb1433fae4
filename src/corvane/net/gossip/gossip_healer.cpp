/*
 * The actor drives itself by messages: `start` sends `WatchTopic`, which opens both address book
 * subscriptions and sends the first `Next`. Each `Next` waits for one update, passes the peer list
 * to the session where there is reason to, and sends the following `Next`. `peers_` lives across
 * these rounds: a change of the topic's nodes rebuilds it, a change of the own record sends it
 * again as it is. The actor stops once both subscriptions have ended.
 */
#include "corvane/net/gossip/gossip_healer.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "platform/base/invariant.hpp"
#include "platform/runtime/select.hpp"

namespace corvane::net {

GossipHealer::GossipHealer(GossipHealerArgs args)
    : address_book_(std::move(args.address_book)), node_id_(args.node_id), topic_(args.topic),
      session_(std::move(args.session)),
      random_(platform::crypto::SeededRandom::from_secure_source()) {}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipHealer::start(Context& context) -> Task<Result> {
    (void)context.self().send(WatchTopic{topic_});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipHealer::handle(WatchTopic watch, Context& context) -> Task<Result> {
    auto topic_watcher = co_await address_book_.watch_topic(watch.topic, false);
    if (!topic_watcher)
        co_return std::unexpected(platform::runtime::ActorError(topic_watcher.error()));
    topic_watcher_.emplace(*std::move(topic_watcher));
    auto node_watcher = co_await address_book_.watch_node_info(node_id_, false);
    if (!node_watcher)
        co_return std::unexpected(platform::runtime::ActorError(node_watcher.error()));
    // The `Next` handler demands both watchers, so the first `Next` goes out only after this one
    // is in place.
    node_watcher_.emplace(*std::move(node_watcher));
    (void)context.self().send(Next{});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipHealer::handle(Next, Context& context) -> Task<Result> {
    // `next_update` dereferences both watchers without a check of its own.
    if (!topic_watcher_ || !node_watcher_)
        platform::invariant_broken("was initialised before");
    auto update = co_await next_update();
    if (std::holds_alternative<BothEnded>(update)) {
        context.stop("topic_watcher channel closed");
        co_return Result{};
    }
    if (auto* topic_nodes = std::get_if<TopicNodes>(&update)) {
        // An update carries the whole node set, so the list is rebuilt, not merged, and a node
        // that left drops out. With nodes {A, own, B} the session is asked to join A and B.
        peers_.clear();
        for (const auto& node : topic_nodes->nodes) {
            if (node != node_id_)
                peers_.push_back(endpoint_id_of(node));
        }
        // Sent even when empty: the topic's last other node left.
        if (auto sent = join_peers(); !sent)
            co_return sent;
    } else if (!peers_.empty()) {
        // The own record changed: the unchanged list is sent again. Before the first topic update
        // it is empty and nothing is sent.
        if (auto sent = join_peers(); !sent)
            co_return sent;
    }
    (void)context.self().send(Next{});
    co_return Result{};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipHealer::stop(Context&) -> Task<Result> {
    topic_watcher_.reset();
    node_watcher_.reset();
    co_return Result{};
}

auto GossipHealer::next_update() -> Task<Update> {
    while (true) {
        // One ended side is not the end: its flag stays set, and the other side alone can still
        // give updates.
        if (topic_watcher_ended_ && node_watcher_ended_)
            co_return BothEnded{};
        // Wait without taking, so that the side that loses the race keeps its update.
        bool topic_side;
        if (topic_watcher_ended_) {
            topic_side = false;
            (void)co_await node_watcher_->ready();
        } else if (node_watcher_ended_) {
            topic_side = true;
            (void)co_await topic_watcher_->ready();
        } else {
            auto ready = co_await platform::runtime::select(topic_watcher_->ready(),
                                                            node_watcher_->ready(), random_);
            topic_side = ready.index() == 0;
        }
        if (topic_side) {
            auto update = co_await topic_watcher_->receive();
            // No value means the subscription ended. The next turn then waits on the other side
            // only, or returns `BothEnded` if that one ended earlier.
            if (!update) {
                topic_watcher_ended_ = true;
                continue;
            }
            co_return TopicNodes{std::move(update->value)};
        }
        // Only the fact of a change counts; the record received is not passed on.
        if (auto update = co_await node_watcher_->receive(); !update) {
            node_watcher_ended_ = true;
            continue;
        }
        co_return OwnRecordChanged{};
    }
}

// Sends a copy, since `peers_` is needed for later rounds. On failure the `Next` handler returns
// the error before it sends itself another `Next`, so the loop ends there.
auto GossipHealer::join_peers() const -> Result {
    if (auto sent = session_.send(gossip_session_message::JoinPeers{peers_}); !sent)
        return std::unexpected(platform::runtime::ActorError(sent.error().error()));
    return Result{};
}

} // namespace corvane::net
