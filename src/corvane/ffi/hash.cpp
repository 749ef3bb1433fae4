/*
 * Makes 32-byte digests by hashing input or by taking over existing bytes or hex digits, whose
 * exact length is required.
 */
#include "corvane/ffi/hash.hpp"

#include "corvane/ffi/conversion.hpp"
#include "platform/base/hex.hpp"
#include "platform/crypto/blake3.hpp"

namespace corvane_ffi {

std::shared_ptr<Hash> Hash::digest(platform::ByteView value) {
    // The constructor is private, which rules out `std::make_shared`; a member has to call `new`
    // itself.
    return std::shared_ptr<Hash>(new Hash(platform::crypto::blake3(value)));
}

platform::Result<std::shared_ptr<Hash>, ConversionError>
Hash::from_bytes(platform::ByteView value) {
    return then_make(exact_bytes<32>(value),
                     [](const auto& bytes) { return std::shared_ptr<Hash>(new Hash(bytes)); });
}

platform::Result<std::shared_ptr<Hash>, ConversionError> Hash::from_hex(std::string_view value) {
    return then_make(exact_hex_bytes<32>(value),
                     [](const auto& bytes) { return std::shared_ptr<Hash>(new Hash(bytes)); });
}

std::string Hash::to_hex() const {
    return platform::to_hex(bytes_);
}

} // namespace corvane_ffi
