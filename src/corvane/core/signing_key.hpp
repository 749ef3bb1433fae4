#pragma once

#include "corvane/core/identity_error.hpp"
#include "corvane/core/signature.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/crypto/ed25519.hpp"

namespace corvane::core {

/// An Ed25519 secret key with the verifying key derived from it. It has no text or debug form,
/// and its memory is wiped when it goes; `to_bytes` is the one way out, for the node's profile.
class SigningKey {
public:
    static platform::Result<SigningKey, IdentityError> from_slice(platform::ByteView bytes);
    static SigningKey from_seed(const platform::ByteArray<32>& seed);
    /// A key from 32 bytes of the operating system's secure random source.
    static SigningKey new_random();

    const VerifyingKey& verifying_key() const { return verifying_key_; }
    /// The 32-byte seed.
    platform::crypto::SecretArray<32> to_bytes() const { return pair_.seed(); }

private:
    explicit SigningKey(platform::crypto::Ed25519KeyPair pair);
    friend Signature ed25519_sign(const SigningKey& key, platform::ByteView message);

    platform::crypto::Ed25519KeyPair pair_;
    VerifyingKey verifying_key_;
};

/// RFC 8032 Ed25519 over `message`: pure, no context, deterministic.
Signature ed25519_sign(const SigningKey& key, platform::ByteView message);

/// 32 fresh bytes from the secure random source, for new topic and network identifiers.
platform::ByteArray<32> random_bytes_32();

} // namespace corvane::core
