#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/net/gossip/gossip_channels.hpp"
#include "corvane/node/streams/ephemeral_freshness.hpp"
#include "corvane/node/streams/ephemeral_message.hpp"
#include "platform/runtime/task.hpp"

#include <optional>

namespace corvane::node::streams {

/// The receiving half of an ephemeral stream: of what the topic's overlay delivers, only
/// messages that decode, verify and are news to their author's record. Used by one task at a
/// time.
class EphemeralReceiver {
public:
    EphemeralReceiver(core::Topic topic, net::GossipTopicReceiver deliveries)
        : topic_(topic), deliveries_(std::move(deliveries)) {}

    /// The next such message; none once the overlay's deliveries have ended. Messages missed
    /// while the receiver fell behind are gone.
    platform::runtime::Task<std::optional<EphemeralMessage>> next();

private:
    core::Topic topic_;
    net::GossipTopicReceiver deliveries_;
    EphemeralFreshness freshness_;
};

} // namespace corvane::node::streams
