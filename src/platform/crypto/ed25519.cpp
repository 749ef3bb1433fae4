#include "platform/crypto/ed25519.hpp"

#include "platform/crypto/sodium.hpp"

#include <cstring>
#include <sodium.h>

namespace platform::crypto {

Ed25519KeyPair Ed25519KeyPair::from_seed(const SecretArray<32>& seed) {
    ensure_sodium();
    Ed25519KeyPair pair;
    crypto_sign_seed_keypair(pair.public_key_.data(), pair.secret_.data(), seed.data());
    return pair;
}

SecretArray<32> Ed25519KeyPair::seed() const {
    SecretArray<32> seed;
    std::memcpy(seed.data(), secret_.data(), seed.size());
    return seed;
}

Ed25519Signature Ed25519KeyPair::sign(ByteView message) const {
    Ed25519Signature signature;
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_.data());
    return signature;
}

bool ed25519_verify(const Ed25519PublicKey& key, ByteView message,
                    const Ed25519Signature& signature) {
    ensure_sodium();
    // libsodium's verification is the strict one: canonical S, no small-order R or key.
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       key.data()) == 0;
}

bool ed25519_is_curve_point(const Ed25519PublicKey& key) {
    ensure_sodium();
    // crypto_core_ed25519_is_valid_point also refuses small-order points, which are valid keys
    // here. Adding a point to itself decodes both operands and fails exactly when the bytes are
    // no point of the curve.
    ByteArray<32> sum;
    return crypto_core_ed25519_add(sum.data(), key.data(), key.data()) == 0;
}

} // namespace platform::crypto
