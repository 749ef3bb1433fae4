#pragma once

#include "corvane/ffi/core_errors.hpp"
#include "corvane/ffi/signature.hpp"
#include "corvane/ffi/verifying_key.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"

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

    ~SigningKey();

    /// Deterministic: one key and one text give one signature.
    std::shared_ptr<Signature> sign(platform::ByteView bytes) const;
    /// The 32-byte secret key.
    platform::Bytes to_bytes() const;
    /// The secret key as 64 lowercase hex digits.
    std::string to_hex() const;
    std::shared_ptr<VerifyingKey> verifying_key() const;

    /// For the builder, which hands the key to the engine.
    struct Pair;
    const Pair& pair() const { return *pair_; }

private:
    explicit SigningKey(std::unique_ptr<Pair> pair);

    std::unique_ptr<Pair> pair_;
};

} // namespace corvane_ffi
