/*
 * Lets the SecretArray template wipe its bytes without its header including libsodium.
 */
#include "platform/crypto/secret_array.hpp"

#include <sodium.h>

namespace platform::crypto {

void wipe(void* data, std::size_t size) {
    sodium_memzero(data, size);
}

} // namespace platform::crypto
