/*
 * Runs sodium_init once, through a local static that C++ initialises thread-safely; a failure
 * breaks an invariant.
 */
#include "platform/crypto/sodium.hpp"

#include "platform/base/invariant.hpp"

#include <sodium.h>

namespace platform::crypto {

void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        invariant_broken("the cryptography library failed to initialise");
}

} // namespace platform::crypto
