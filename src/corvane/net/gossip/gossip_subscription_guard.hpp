#pragma once

#include "corvane/net/gossip/gossip_messages.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane::net {

/// Keeps a topic subscribed while any counted copy lives; the last counted release tells the
/// manager to unsubscribe the session it was made for. The client's cache keeps an uncounted
/// copy, so that the cache alone never keeps a topic subscribed.
class GossipSubscriptionGuard {
public:
    /// The first counted copy of a new subscription of `topic`.
    GossipSubscriptionGuard(GossipManagerMailbox manager, core::Topic topic);
    GossipSubscriptionGuard(const GossipSubscriptionGuard& other);
    GossipSubscriptionGuard(GossipSubscriptionGuard&& other) noexcept = default;
    GossipSubscriptionGuard& operator=(GossipSubscriptionGuard other) noexcept;
    ~GossipSubscriptionGuard();

    /// Names the session the manager made for this subscription; the unsubscription is for it.
    void set_session(platform::runtime::ActorId session_id) const;
    /// An uncounted copy, for the cache.
    GossipSubscriptionGuard uncounted() const;
    /// A new counted copy, if the subscription is still held: the count is raised only while it
    /// is above zero, so that nobody joins a subscription whose unsubscription is under way.
    std::optional<GossipSubscriptionGuard> acquire() const;

private:
    struct Shared {
        Shared(GossipManagerMailbox mailbox, core::Topic subscribed)
            : manager(std::move(mailbox)), topic(subscribed) {}
        std::atomic<std::size_t> holders{1};
        GossipManagerMailbox manager;
        core::Topic topic;
        std::mutex session_mutex;
        std::optional<platform::runtime::ActorId> session_id;
    };

    GossipSubscriptionGuard(std::shared_ptr<Shared> shared, bool counted)
        : shared_(std::move(shared)), counted_(counted) {}
    void release();

    std::shared_ptr<Shared> shared_;
    bool counted_;
};

} // namespace corvane::net
