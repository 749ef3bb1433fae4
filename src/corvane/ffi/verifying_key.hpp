#pragma once

#include "corvane/ffi/core_errors.hpp"
#include "corvane/ffi/signature.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace corvane_ffi {

/// An Ed25519 public key, always a point of the curve: the identity of a node or an author.
class VerifyingKey {
public:
    /// 32 bytes that are a point of the curve; other 32 bytes are refused as `InvalidLength`
    /// too, since no key of that length is there.
    static platform::Result<std::shared_ptr<VerifyingKey>, ConversionError>
    from_bytes(platform::ByteView value);
    static platform::Result<std::shared_ptr<VerifyingKey>, ConversionError>
    from_hex(std::string_view value);

    platform::Bytes to_bytes() const { return {bytes_.begin(), bytes_.end()}; }
    /// 64 lowercase hex digits.
    std::string to_hex() const;
    /// Whether `signature` signs `bytes` under this key, by the strict rules.
    bool verify(platform::ByteView bytes, const Signature& signature) const;

private:
    friend class SigningKey;
    explicit VerifyingKey(const platform::ByteArray<32>& bytes) : bytes_(bytes) {}

    platform::ByteArray<32> bytes_;
};

} // namespace corvane_ffi
