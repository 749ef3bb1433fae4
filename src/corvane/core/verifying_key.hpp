#pragma once

#include "corvane/core/fixed_bytes.hpp"
#include "corvane/core/identity_error.hpp"
#include "corvane/core/signature.hpp"

#include <compare>
#include <string>
#include <string_view>

namespace corvane::core {

/// An Ed25519 public key: the identity of an author and of a node. Always a point of the curve;
/// ordered as its bytes, taken as a big-endian number.
class VerifyingKey {
public:
    static constexpr std::size_t size = 32;
    using displayed_as_hex = void;

    static platform::Result<VerifyingKey, IdentityError> from_slice(platform::ByteView bytes);
    static platform::Result<VerifyingKey, IdentityError> from_str(std::string_view text);

    const platform::ByteArray<size>& as_bytes() const { return bytes_; }
    /// 64 lowercase hex digits.
    std::string to_hex() const { return platform::to_hex(bytes_); }
    /// "VerifyingKey(" hex ")".
    std::string debug() const { return "VerifyingKey(" + to_hex() + ")"; }

    auto operator<=>(const VerifyingKey&) const = default;

private:
    friend class SigningKey;
    explicit VerifyingKey(const platform::ByteArray<size>& bytes) : bytes_(bytes) {}

    platform::ByteArray<size> bytes_;
};

/// Whether `signature` signs `message` under `key`, by the strict rules: canonical S, neither R
/// nor the key of small order, no cofactor. Never an error: callers name their own.
bool ed25519_verify(const VerifyingKey& key, platform::ByteView message,
                    const Signature& signature);

} // namespace corvane::core

template <>
struct platform::cbor::Codec<corvane::core::VerifyingKey>
    : corvane::core::FixedBytesCodec<corvane::core::VerifyingKey> {};
