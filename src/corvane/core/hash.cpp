/*
 * Makes a Hash by digesting data, or from raw bytes or hex text through the shared fixed-size
 * helpers, which report bad input as a HashError.
 */
#include "corvane/core/hash.hpp"

#include "platform/crypto/blake3.hpp"

namespace corvane::core {

Hash Hash::digest(platform::ByteView data) {
    return Hash(platform::crypto::blake3(data));
}

platform::Result<Hash, HashError> Hash::from_slice(platform::ByteView bytes) {
    auto array = fixed_from_slice<size, HashError, hash_error::InvalidLength>(bytes);
    if (!array)
        return std::unexpected(array.error());
    return Hash(*array);
}

platform::Result<Hash, HashError> Hash::from_str(std::string_view text) {
    return fixed_from_str<Hash, hash_error::InvalidHexEncoding>(text);
}

} // namespace corvane::core
