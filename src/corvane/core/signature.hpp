#pragma once

#include "corvane/core/fixed_bytes.hpp"
#include "corvane/core/identity_error.hpp"

#include <string>
#include <string_view>

namespace corvane::core {

/// An Ed25519 signature: the point R, then the scalar S. Any 64 bytes make one; only verifying
/// tells whether it is good.
class Signature {
public:
    static constexpr std::size_t size = 64;
    using displayed_as_hex = void;

    explicit Signature(const platform::ByteArray<size>& bytes) : bytes_(bytes) {}

    static platform::Result<Signature, IdentityError> from_slice(platform::ByteView bytes);
    static platform::Result<Signature, IdentityError> from_str(std::string_view text);

    const platform::ByteArray<size>& as_bytes() const { return bytes_; }
    /// 128 lowercase hex digits.
    std::string to_hex() const { return platform::to_hex(bytes_); }

    bool operator==(const Signature&) const = default;

private:
    platform::ByteArray<size> bytes_;
};

} // namespace corvane::core

template <>
struct platform::cbor::Codec<corvane::core::Signature>
    : corvane::core::FixedBytesCodec<corvane::core::Signature> {};
