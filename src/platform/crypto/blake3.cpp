/*
 * Hashes the input in one pass with a hasher local to the call, so concurrent calls share no
 * state.
 */
#include "platform/crypto/blake3.hpp"

#include <blake3.h>

namespace platform::crypto {

ByteArray<32> blake3(ByteView data) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, data.data(), data.size());
    ByteArray<32> digest;
    blake3_hasher_finalize(&hasher, digest.data(), digest.size());
    return digest;
}

} // namespace platform::crypto
