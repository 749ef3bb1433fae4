/*
 * Holds a key pair as plain bytes and lends it to the engine for each cryptographic step.
 * Construction from bytes and from a fresh random key meets in `from_secret`, which derives the
 * public half, so the two stored halves always belong together. Signing rebuilds the engine's key
 * from the secret each time.
 */
#include "corvane/ffi/signing_key.hpp"

#include "corvane/core/signature.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/ffi/conversion.hpp"
#include "corvane/ffi/values_engine.hpp"
#include "platform/base/hex.hpp"

namespace corvane_ffi {
namespace {

// The result is dereferenced unchecked, which holds only because the parameter's type fixes the
// length at 32.
corvane::core::SigningKey engine_key(const platform::crypto::SecretArray<32>& secret) {
    // 32 bytes always make a key.
    return *corvane::core::SigningKey::from_slice({secret.data(), 32});
}

} // namespace

corvane::core::SigningKey engine_value(const SigningKey& key) {
    return engine_key(key.secret());
}

// Derives the verifying key once, so that `verifying_key()` later only wraps stored bytes.
std::shared_ptr<SigningKey>
SigningKey::from_secret(const platform::crypto::SecretArray<32>& secret) {
    return std::shared_ptr<SigningKey>(
        new SigningKey(secret, engine_key(secret).verifying_key().as_bytes()));
}

platform::Result<std::shared_ptr<SigningKey>, ConversionError>
SigningKey::from_bytes(platform::ByteView value) {
    return then_make(exact_bytes<32>(value), [](const auto& seed) {
        return from_secret(platform::crypto::SecretArray<32>(seed));
    });
}

platform::Result<std::shared_ptr<SigningKey>, ConversionError>
SigningKey::from_hex(std::string_view value) {
    return from_hex_as_bytes<SigningKey>(value);
}

std::shared_ptr<SigningKey> SigningKey::generate() {
    return from_secret(corvane::core::SigningKey::new_random().to_bytes());
}

// Can use the private `Signature` constructor because that class names `SigningKey` a friend.
std::shared_ptr<Signature> SigningKey::sign(platform::ByteView bytes) const {
    return std::shared_ptr<Signature>(
        new Signature(corvane::core::ed25519_sign(engine_value(*this), bytes).as_bytes()));
}

platform::Bytes SigningKey::to_bytes() const {
    return {secret_.data(), secret_.data() + 32};
}

std::string SigningKey::to_hex() const {
    return platform::to_hex({secret_.data(), 32});
}

std::shared_ptr<VerifyingKey> SigningKey::verifying_key() const {
    return std::shared_ptr<VerifyingKey>(new VerifyingKey(verifying_key_));
}

} // namespace corvane_ffi
