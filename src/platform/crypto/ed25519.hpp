#pragma once

#include "platform/base/bytes.hpp"
#include "platform/crypto/secret_array.hpp"

namespace platform::crypto {

using Ed25519PublicKey = ByteArray<32>;
using Ed25519Signature = ByteArray<64>;

/// An Ed25519 key pair made from a 32-byte seed (RFC 8032). The expanded secret is kept so that
/// signing does not derive the public key again each time.
class Ed25519KeyPair {
public:
    static Ed25519KeyPair from_seed(const SecretArray<32>& seed);

    const Ed25519PublicKey& public_key() const { return public_key_; }
    /// The seed, the only byte form of the secret.
    SecretArray<32> seed() const;
    Ed25519Signature sign(ByteView message) const;

private:
    Ed25519KeyPair() = default;

    SecretArray<64> secret_; // seed followed by the public key, as the signing routine takes it
    Ed25519PublicKey public_key_{};
};

/// Strict verification: S must be canonical, neither R nor the key may be of small order, and
/// the encoding of S·B − k·A must equal R's bytes (no cofactor).
bool ed25519_verify(const Ed25519PublicKey& key, ByteView message,
                    const Ed25519Signature& signature);

/// Whether 32 bytes decode to a point of the curve. Small-order points are valid keys here; the
/// verification above refuses them, the key check does not.
bool ed25519_is_curve_point(const Ed25519PublicKey& key);

} // namespace platform::crypto
