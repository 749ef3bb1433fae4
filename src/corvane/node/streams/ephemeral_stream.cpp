/*
 * Publishes by stamping and signing a body under a mutex-guarded clock, then queueing it under a
 * semaphore. The state both steps need sits in one shared `Publishing`, while receiving is left to
 * the receiver.
 */
#include "corvane/node/streams/ephemeral_stream.hpp"

namespace corvane::node::streams {

using platform::Result;
using platform::runtime::Task;

// `receiver_` is built from the subscription inside `publishing_`, so `publishing_` must stay
// declared before it.
EphemeralStream::EphemeralStream(core::Topic topic, std::shared_ptr<const core::SigningKey> key,
                                 net::GossipSubscription subscription)
    : topic_(topic), key_(std::move(key)),
      publishing_(std::make_shared<Publishing>(std::move(subscription))),
      receiver_(topic, publishing_->subscription.receiver()) {
    publishing_->last_stamp = core::HybridTimestamp{core::Timestamp::now().micros, 0};
}

Task<Result<void, EphemeralPublishError>> EphemeralStream::publish(platform::Bytes body) const {
    core::HybridTimestamp stamp;
    {
        // Reading and replacing the last stamp under one lock gives concurrent publishers distinct
        // stamps.
        std::lock_guard lock(publishing_->stamp_lock);
        stamp = core::HybridTimestamp::next(publishing_->last_stamp);
        publishing_->last_stamp = stamp;
    }
    return send(publishing_, encode_ephemeral_message(*key_, stamp, body));
}

Task<Result<void, EphemeralPublishError>>
EphemeralStream::send(std::shared_ptr<Publishing> publishing, platform::Bytes wire) {
    // Held until the coroutine ends; the shared pointer parameter keeps the semaphore and
    // subscription alive meanwhile.
    const auto permit = co_await publishing->sending.acquire();
    auto sent = co_await publishing->subscription.publish(std::move(wire));
    if (!sent)
        co_return std::unexpected(ephemeral_publish_error::Gossip{sent.error()});
    co_return Result<void, EphemeralPublishError>{};
}

} // namespace corvane::node::streams
