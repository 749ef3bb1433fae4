#pragma once

#include "platform/base/bytes.hpp"
#include "platform/crypto/ed25519.hpp"

#include <compare>
#include <optional>
#include <string>

namespace platform::addressing {

/// The identity of an endpoint: an Ed25519 public key that is a point of the curve. Every id the
/// layer hands out went through `from_bytes`, so holding one means holding a valid key.
class EndpointId {
public:
    /// The id of 32 bytes that decode to a curve point; nothing for any other bytes.
    static std::optional<EndpointId> from_bytes(ByteView bytes);
    /// The id of an endpoint's own key pair, whose public key is valid by construction.
    static EndpointId of(const crypto::Ed25519KeyPair& key_pair);

    const crypto::Ed25519PublicKey& public_key() const { return key_; }
    std::string to_hex() const;

    friend auto operator<=>(const EndpointId&, const EndpointId&) = default;

private:
    explicit EndpointId(const crypto::Ed25519PublicKey& key) : key_(key) {}

    crypto::Ed25519PublicKey key_;
};

} // namespace platform::addressing
