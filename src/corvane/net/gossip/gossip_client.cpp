/*
 * Gives out subscriptions to gossip topics and publishes through them. `subscribe` first looks for
 * a live session in the cache and otherwise asks the gossip manager for one, starting from the
 * peers the address book lists for the topic, then caches the channels for later subscribers. A
 * subscription keeps its own copy of the client, through which `publish` subscribes again when the
 * session has ended. `set_manager` must run before a request that reaches the manager.
 */
#include "corvane/net/gossip/gossip_client.hpp"

namespace corvane::net {

namespace rt = platform::runtime;

GossipSubscription::GossipSubscription(core::Topic topic, GossipTopicChannels channels,
                                       GossipSubscriptionGuard guard, const GossipClient& client)
    : topic_(topic), channels_(std::move(channels)), guard_(std::move(guard)),
      client_(std::make_shared<const GossipClient>(client)) {}

auto GossipSubscription::publish(platform::Bytes payload)
    -> rt::Task<platform::Result<void, GossipError>> {
    // A payload of exactly the maximum size passes. Every failure of this method is reported as
    // `Internal`, so a caller cannot tell an oversized payload from a lost session.
    if (payload.size() > client_->max_message_size())
        co_return std::unexpected(gossip_error::Internal{});
    if (channels_.publish.is_closed()) {
        // The topic's session ended by itself, and the manager forgot it: subscribe again, and
        // let the old hold go only once the new one stands.
        auto renewed = co_await client_->subscribe(topic_);
        if (!renewed)
            co_return std::unexpected(gossip_error::Internal{});
        *this = *std::move(renewed);
    }
    // After a renewal `channels_` already belongs to the new session, and the payload, not moved
    // from until now, goes there. The send is tried once.
    if (auto sent = co_await channels_.publish.send(std::move(payload)); !sent)
        co_return std::unexpected(gossip_error::Internal{});
    co_return platform::Result<void, GossipError>{};
}

GossipClient::GossipClient(AddressBook address_book, core::VerifyingKey node_id,
                           std::size_t max_message_size)
    : address_book_(std::move(address_book)), node_id_(node_id),
      max_message_size_(max_message_size) {}

auto GossipClient::set_manager(GossipManagerMailbox manager) const -> Task<void> {
    auto slot = co_await manager_.write();
    slot->emplace(std::move(manager));
}

auto GossipClient::manager() const -> Task<GossipManagerMailbox> {
    auto slot = co_await manager_.read();
    if (!slot->has_value())
        platform::invariant_broken("actor spawned in builder");
    // Copied out, so that the slot's lock is not held while the caller awaits the manager.
    co_return **slot;
}

// The caller must hold a lock on the cache. Nothing comes back for a topic without an entry, for a
// closed publish channel, or when the guard cannot be acquired; a new session's entry later
// replaces such a stale one.
std::optional<GossipSubscription>
GossipClient::from_cache(const Cache& cache, const core::Topic& topic, const GossipClient& client) {
    const auto found = cache.find(topic);
    if (found == cache.end() || found->second.channels.publish.is_closed())
        return std::nullopt;
    auto guard = found->second.guard.acquire();
    if (!guard)
        return std::nullopt;
    return GossipSubscription(topic, found->second.channels, *std::move(guard), client);
}

auto GossipClient::subscribe(core::Topic topic) const -> Task<ClientResult<GossipSubscription>> {
    {
        // The read lock ends with this block, because asking for the write lock while still
        // holding it would wait on itself.
        auto cache = co_await subscriptions_.read();
        if (auto shared = from_cache(*cache, topic, *this))
            co_return *std::move(shared);
    }
    // The write lock stays held across the manager's request, so that two first subscriptions
    // of one topic make one session, not two.
    auto cache = co_await subscriptions_.write();
    // Another task may have filled the entry between the two locks: if A and B both miss above and
    // A gets the write lock first, B finds A's session here.
    if (auto shared = from_cache(*cache, topic, *this))
        co_return *std::move(shared);
    auto manager_ref = co_await manager();
    GossipSubscriptionGuard guard(manager_ref, topic);
    auto peers = co_await peers_of(topic);
    if (!peers)
        co_return std::unexpected(peers.error());
    auto channels =
        co_await manager_ref.call(gossip_manager_message::Subscribe{*std::move(peers), {}, topic});
    if (!channels)
        co_return std::unexpected(gossip_client_error::ActorRpc{channels.error()});
    guard.set_session(channels->session_id);
    // The cache takes its copies before the next statement moves from the channels and the guard.
    // The failures above return earlier and leave the cache as it was.
    cache->insert_or_assign(topic, Cached{*channels, guard.uncounted()});
    co_return GossipSubscription(topic, *std::move(channels), std::move(guard), *this);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
auto GossipClient::peers_of(const core::Topic& topic) const
    -> Task<ClientResult<std::vector<core::VerifyingKey>>> {
    auto infos = co_await address_book_.node_infos_by_topics({topic});
    if (!infos)
        co_return std::unexpected(gossip_client_error::AddressBook{infos.error()});
    std::vector<core::VerifyingKey> peers;
    for (const auto& info : *infos) {
        // This node is no peer of its own. If no other node is known the list is empty, which is
        // no error: `subscribe` still asks the manager.
        if (info.node_id != node_id_)
            peers.push_back(info.node_id);
    }
    co_return peers;
}

// Nothing is cached here, unlike in `subscribe`: each call goes to the manager.
auto GossipClient::events() const -> Task<ClientResult<rt::BroadcastReceiver<GossipTopicEvent>>> {
    auto manager_ref = co_await manager();
    auto receiver = co_await manager_ref.call(gossip_manager_message::SubscribeEvents{{}});
    if (!receiver)
        co_return std::unexpected(gossip_client_error::ActorRpc{receiver.error()});
    co_return *std::move(receiver);
}

auto GossipClient::neighbours(core::Topic topic) const -> Task<ClientResult<GossipNeighbours>> {
    auto manager_ref = co_await manager();
    auto answer = co_await manager_ref.call(gossip_manager_message::Neighbours{topic, {}});
    if (!answer)
        co_return std::unexpected(gossip_client_error::ActorRpc{answer.error()});
    co_return *std::move(answer);
}

} // namespace corvane::net
