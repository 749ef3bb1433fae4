/*
 * Counts the holders of one topic subscription across copies of a guard that share a single state.
 * Copying or acquiring raises the count, destruction lowers it, and the holder that brings it to
 * zero sends the manager the unsubscription.
 */
#include "corvane/net/gossip/gossip_subscription_guard.hpp"

namespace corvane::net {

GossipSubscriptionGuard::GossipSubscriptionGuard(GossipManagerMailbox manager, core::Topic topic)
    : shared_(std::make_shared<Shared>(std::move(manager), topic)), counted_(true) {}

GossipSubscriptionGuard::GossipSubscriptionGuard(const GossipSubscriptionGuard& other)
    : shared_(other.shared_), counted_(other.counted_) {
    if (counted_)
        shared_->holders.fetch_add(1);
}

GossipSubscriptionGuard&
GossipSubscriptionGuard::operator=(GossipSubscriptionGuard other) noexcept {
    // The previous state leaves in other, whose destructor releases it; this also makes
    // self-assignment harmless.
    std::swap(shared_, other.shared_);
    std::swap(counted_, other.counted_);
    return *this;
}

GossipSubscriptionGuard::~GossipSubscriptionGuard() {
    release();
}

void GossipSubscriptionGuard::set_session(platform::runtime::ActorId session_id) const {
    std::lock_guard lock(shared_->session_mutex);
    shared_->session_id = session_id;
}

GossipSubscriptionGuard GossipSubscriptionGuard::uncounted() const {
    return GossipSubscriptionGuard(shared_, false);
}

std::optional<GossipSubscriptionGuard> GossipSubscriptionGuard::acquire() const {
    std::size_t holders = shared_->holders.load();
    while (holders != 0) {
        // A failed exchange reloads holders, so the loop checks for zero again before it retries.
        if (shared_->holders.compare_exchange_weak(holders, holders + 1))
            return GossipSubscriptionGuard(shared_, true);
    }
    return std::nullopt;
}

void GossipSubscriptionGuard::release() {
    // A moved-from guard has no shared state but still says counted, so both are checked.
    if (!shared_ || !counted_)
        return;
    if (shared_->holders.fetch_sub(1) != 1)
        return;
    std::optional<platform::runtime::ActorId> session_id;
    {
        std::lock_guard lock(shared_->session_mutex);
        session_id = shared_->session_id;
    }
    (void)shared_->manager.send(gossip_manager_message::Unsubscribe{shared_->topic, session_id});
}

} // namespace corvane::net
