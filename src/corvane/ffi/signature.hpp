#pragma once

#include "corvane/ffi/core_errors.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace corvane_ffi {

/// An Ed25519 signature of 64 bytes. Any 64 bytes make one; verifying tells whether it holds.
class Signature {
public:
    static platform::Result<std::shared_ptr<Signature>, ConversionError>
    from_bytes(platform::ByteView value);
    static platform::Result<std::shared_ptr<Signature>, ConversionError>
    from_hex(std::string_view value);

    platform::Bytes to_bytes() const { return {bytes_.begin(), bytes_.end()}; }
    /// 128 lowercase hex digits.
    std::string to_hex() const;

private:
    friend class SigningKey;
    explicit Signature(const platform::ByteArray<64>& bytes) : bytes_(bytes) {}

    platform::ByteArray<64> bytes_;
};

} // namespace corvane_ffi
