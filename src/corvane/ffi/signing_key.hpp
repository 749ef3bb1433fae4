#pragma once

#include "corvane/ffi/core_errors.hpp"
#include "corvane/ffi/signature.hpp"
#include "corvane/ffi/verifying_key.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"
#include "platform/crypto/secret_array.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace corvane_ffi {

/// An Ed25519 key pair: a node's identity. The secret is wiped when the last reference goes.
class SigningKey {
public:
    /// Any 32 bytes are a secret key.
    static platform::Result<std::shared_ptr<SigningKey>, ConversionError>
    from_bytes(platform::ByteView value);
    static platform::Result<std::shared_ptr<SigningKey>, ConversionError>
    from_hex(std::string_view value);
    /// A fresh key from the operating system's secure random source.
    static std::shared_ptr<SigningKey> generate();

    /// Deterministic: one key and one text give one signature.
    std::shared_ptr<Signature> sign(platform::ByteView bytes) const;
    /// The 32-byte secret key.
    platform::Bytes to_bytes() const;
    /// The secret key as 64 lowercase hex digits.
    std::string to_hex() const;
    std::shared_ptr<VerifyingKey> verifying_key() const;

    /// The secret key, wiped when the copy goes: for the builder, which hands it to the engine.
    const platform::crypto::SecretArray<32>& secret() const { return secret_; }

private:
    static std::shared_ptr<SigningKey> from_secret(const platform::crypto::SecretArray<32>& secret);
    SigningKey(const platform::crypto::SecretArray<32>& secret,
               const platform::ByteArray<32>& verifying_key)
        : secret_(secret), verifying_key_(verifying_key) {}

    platform::crypto::SecretArray<32> secret_;
    platform::ByteArray<32> verifying_key_;
};

} // namespace corvane_ffi
