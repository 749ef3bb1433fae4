#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/signature.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/core/timestamp.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/base/bytes.hpp"

#include <cstdint>
#include <optional>

namespace corvane::node::streams {

/// A short signed message on a topic's gossip overlay; never stored. On the wire it is a CBOR
/// array of six: version, author (32 bytes), signature (64 bytes), the stamp's microseconds and
/// counter, and the body as an array of one small integer per byte. The signature covers the
/// same array without the signature.
struct EphemeralMessage {
    static constexpr std::uint64_t current_version = 1;

    std::uint64_t version = current_version;
    core::VerifyingKey author;
    core::Signature signature;
    core::HybridTimestamp timestamp;
    platform::Bytes body;
    /// The topic of the stream that received it; not on the wire.
    core::Topic topic;

    bool operator==(const EphemeralMessage&) const = default;
};

/// The five-element array that an ephemeral message's signature covers.
platform::Bytes ephemeral_signed_bytes(const core::VerifyingKey& author,
                                       const core::HybridTimestamp& timestamp,
                                       platform::ByteView body);

/// `body` stamped with `timestamp` and signed by `key`, in its wire form.
platform::Bytes encode_ephemeral_message(const core::SigningKey& key,
                                         const core::HybridTimestamp& timestamp,
                                         platform::ByteView body);

/// The message that `wire` holds, if it is one of the current version, in the exact wire form,
/// signed by its author. Anything else is none: a peer's bytes are never more than a message.
std::optional<EphemeralMessage> decode_ephemeral_message(platform::ByteView wire,
                                                         const core::Topic& topic);

} // namespace corvane::node::streams
