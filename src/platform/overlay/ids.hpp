#pragma once

// The identifiers the gossip layer deals in. A peer is the endpoint id of the connection layer,
// which holds a valid key by construction; topics and messages are 32-byte values of their own
// types, so that one cannot be passed for the other.

#include "platform/base/bytes.hpp"
#include "platform/quic/endpoint_id.hpp"

#include <compare>
#include <cstdint>

namespace platform::overlay {

using PeerId = quic::EndpointId;

/// One overlay: the peers that subscribed the same 32 bytes form it.
struct TopicId {
    ByteArray<32> bytes{};
    friend auto operator<=>(const TopicId&, const TopicId&) = default;
};

/// The BLAKE3 digest of a payload. Being the content's hash, it cannot be chosen apart from the
/// content, and one payload sent twice is one message.
struct MessageId {
    ByteArray<32> bytes{};
    friend auto operator<=>(const MessageId&, const MessageId&) = default;
};

MessageId message_id_of(ByteView payload);

} // namespace platform::overlay
