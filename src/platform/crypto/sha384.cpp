/*
 * Feeds the whole input through nettle's init, update and digest steps in one call and returns the
 * 48 bytes.
 */
#include "platform/crypto/sha384.hpp"

#include <nettle/sha2.h>

namespace platform::crypto {

ByteArray<48> sha384(ByteView data) {
    sha384_ctx context;
    sha384_init(&context);
    sha384_update(&context, data.size(), data.data());
    ByteArray<48> digest;
    sha384_digest(&context, digest.size(), digest.data());
    return digest;
}

} // namespace platform::crypto
