#pragma once

#include "corvane/net/address_book/address_book.hpp"
#include "corvane/net/gossip/gossip_errors.hpp"
#include "corvane/net/gossip/gossip_messages.hpp"
#include "corvane/net/gossip/gossip_subscription_guard.hpp"
#include "platform/runtime/rw_lock.hpp"

#include <cstddef>
#include <map>
#include <optional>

namespace corvane::net {

class GossipClient;

/// One user's hold on a subscribed topic: publish on it, make receivers of what it delivers.
/// Dropping the last subscription of a topic unsubscribes it.
class GossipSubscription {
public:
    GossipSubscription(core::Topic topic, GossipTopicChannels channels,
                       GossipSubscriptionGuard guard, const GossipClient& client);

    const core::Topic& topic() const { return topic_; }
    /// Hands `payload` to the topic's session, waiting while its queue is full. A session that
    /// ended by itself is replaced by a new subscription first.
    platform::runtime::Task<platform::Result<void, GossipError>> publish(platform::Bytes payload);
    /// A receiver of what the topic delivers from now on.
    GossipTopicReceiver receiver() const { return channels_.deliveries.subscribe(); }

private:
    core::Topic topic_;
    GossipTopicChannels channels_;
    GossipSubscriptionGuard guard_;
    std::shared_ptr<const GossipClient> client_;
};

/// How the node uses the gossip overlay: subscribe topics, once per node however many parts of
/// the node use them, publish on them, and follow the overlays' topic events. Cheap to copy; the
/// copies share one cache. Any thread, any task.
class GossipClient {
public:
    template <typename T> using Task = platform::runtime::Task<T>;
    template <typename T> using ClientResult = platform::Result<T, GossipClientError>;

    GossipClient(AddressBook address_book, core::VerifyingKey node_id,
                 std::size_t max_message_size);

    /// Fills the manager's slot; the network start-up calls it once, before it hands out copies.
    Task<void> set_manager(GossipManagerMailbox manager) const;

    Task<ClientResult<GossipSubscription>> subscribe(core::Topic topic) const;
    /// The topic events of every overlay, from now on.
    Task<ClientResult<platform::runtime::BroadcastReceiver<GossipTopicEvent>>> events() const;
    /// The topic's neighbours now (none before its first join), and the topic events of every
    /// overlay from now on.
    Task<ClientResult<GossipNeighbours>> neighbours(core::Topic topic) const;

    std::size_t max_message_size() const { return max_message_size_; }

private:
    struct Cached {
        GossipTopicChannels channels;
        GossipSubscriptionGuard guard;
    };
    using Cache = std::map<core::Topic, Cached>;

    static std::optional<GossipSubscription>
    from_cache(const Cache& cache, const core::Topic& topic, const GossipClient& client);
    Task<GossipManagerMailbox> manager() const;
    Task<ClientResult<std::vector<core::VerifyingKey>>> peers_of(const core::Topic& topic) const;

    AddressBook address_book_;
    core::VerifyingKey node_id_;
    std::size_t max_message_size_;
    platform::runtime::RwLock<std::optional<GossipManagerMailbox>> manager_;
    platform::runtime::RwLock<Cache> subscriptions_;
};

} // namespace corvane::net
