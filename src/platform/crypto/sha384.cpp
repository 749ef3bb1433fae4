#include "platform/crypto/sha384.hpp"

#include "platform/base/invariant.hpp"

#include <gnutls/crypto.h>

namespace platform::crypto {

ByteArray<48> sha384(ByteView data) {
    ByteArray<48> digest;
    if (gnutls_hash_fast(GNUTLS_DIG_SHA384, data.data(), data.size(), digest.data()) < 0) {
        invariant_broken("the SHA-384 digest is unavailable");
    }
    return digest;
}

} // namespace platform::crypto
