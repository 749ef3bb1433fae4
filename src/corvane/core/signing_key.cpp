/*
 * Makes Ed25519 signing keys from a 32-byte seed, given or random, and signs messages with them.
 * Each way in ends in the private constructor, which derives the verifying key, so the two halves
 * cannot differ.
 */
#include "corvane/core/signing_key.hpp"

#include "platform/crypto/secure_random.hpp"

namespace corvane::core {

// Members are initialised in declaration order, so pair_ must stay declared before verifying_key_,
// which is read from it.
SigningKey::SigningKey(platform::crypto::Ed25519KeyPair pair)
    : pair_(std::move(pair)), verifying_key_(pair_.public_key()) {}

platform::Result<SigningKey, IdentityError> SigningKey::from_slice(platform::ByteView bytes) {
    auto seed = fixed_from_slice<32, IdentityError, identity_error::InvalidLength>(bytes);
    if (!seed)
        return std::unexpected(seed.error());
    const platform::crypto::SecretArray<32> secret(*seed);
    // The seed was parsed into a plain array; it is overwritten once the SecretArray holds its own
    // copy.
    platform::crypto::wipe(seed->data(), seed->size());
    return SigningKey(platform::crypto::Ed25519KeyPair::from_seed(secret));
}

SigningKey SigningKey::from_seed(const platform::ByteArray<32>& seed) {
    return SigningKey(
        platform::crypto::Ed25519KeyPair::from_seed(platform::crypto::SecretArray<32>(seed)));
}

SigningKey SigningKey::new_random() {
    platform::crypto::SecretArray<32> seed;
    platform::crypto::secure_random_fill({seed.data(), seed.size()});
    return SigningKey(platform::crypto::Ed25519KeyPair::from_seed(seed));
}

Signature ed25519_sign(const SigningKey& key, platform::ByteView message) {
    return Signature(key.pair_.sign(message));
}

platform::ByteArray<32> random_bytes_32() {
    // One 32-bit value a byte, its low byte kept.
    platform::ByteArray<32> bytes;
    for (auto& byte : bytes)
        byte = static_cast<platform::Byte>(platform::crypto::secure_random_u32());
    return bytes;
}

} // namespace corvane::core
