#pragma once

#include "corvane/ffi/core_errors.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace corvane_ffi {

/// A BLAKE3 digest of 32 bytes. Shared and immutable, as every value object of the facade.
class Hash {
public:
    static std::shared_ptr<Hash> digest(platform::ByteView value);
    static platform::Result<std::shared_ptr<Hash>, ConversionError>
    from_bytes(platform::ByteView value);
    static platform::Result<std::shared_ptr<Hash>, ConversionError>
    from_hex(std::string_view value);

    platform::Bytes to_bytes() const { return {bytes_.begin(), bytes_.end()}; }
    /// 64 lowercase hex digits.
    std::string to_hex() const;

private:
    explicit Hash(const platform::ByteArray<32>& bytes) : bytes_(bytes) {}

    platform::ByteArray<32> bytes_;
};

} // namespace corvane_ffi
