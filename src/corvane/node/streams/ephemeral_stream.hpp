#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/net/gossip/gossip_client.hpp"
#include "corvane/node/streams/ephemeral_message.hpp"
#include "corvane/node/streams/ephemeral_receiver.hpp"
#include "platform/base/error.hpp"
#include "platform/runtime/semaphore.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace corvane::node::streams {

namespace ephemeral_publish_error {
struct Gossip {
    static constexpr std::string_view name = "Gossip";
    static constexpr std::string_view text = "{}";
    net::GossipError inner;
};
} // namespace ephemeral_publish_error

/// Why an ephemeral message was not sent: the overlay refused it (too large for it, or its
/// session is gone). Shows the gossip layer's text.
class EphemeralPublishError : public platform::ErrorOf<ephemeral_publish_error::Gossip> {
    using ErrorOf::ErrorOf;
};

/// Signed, unstored messages on one topic's gossip overlay: published with the node's key and a
/// fresh stamp, received only when well formed, signed by their author and newer than what that
/// author sent before.
///
/// Publishing may be called from any number of tasks; receiving from one task at a time.
class EphemeralStream {
public:
    /// Publishes and receives on `subscription`, signing with the node's `key`.
    EphemeralStream(core::Topic topic, std::shared_ptr<const core::SigningKey> key,
                    net::GossipSubscription subscription);

    const core::Topic& topic() const { return topic_; }

    /// Stamps, signs and hands `body` to the overlay; returns once it is queued there. A stamp
    /// is used up even when the overlay then refuses the message.
    platform::runtime::Task<platform::Result<void, EphemeralPublishError>>
    publish(platform::Bytes body) const;

    /// The next message that decodes, verifies and is news (`EphemeralReceiver`).
    platform::runtime::Task<std::optional<EphemeralMessage>> next() { return receiver_.next(); }

private:
    struct Publishing {
        explicit Publishing(net::GossipSubscription held) : subscription(std::move(held)) {}
        std::mutex stamp_lock;
        core::HybridTimestamp last_stamp;
        /// The subscription renews itself when its session ended, so one publish at a time.
        platform::runtime::Semaphore sending{1};
        net::GossipSubscription subscription;
    };

    static platform::runtime::Task<platform::Result<void, EphemeralPublishError>>
    send(std::shared_ptr<Publishing> publishing, platform::Bytes wire);

    core::Topic topic_;
    std::shared_ptr<const core::SigningKey> key_;
    std::shared_ptr<Publishing> publishing_;
    EphemeralReceiver receiver_;
};

} // namespace corvane::node::streams
