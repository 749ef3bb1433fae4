#include "platform/crypto/secure_random.hpp"

#include "platform/crypto/sodium.hpp"

#include <sodium.h>

namespace platform::crypto {

// libsodium reads the kernel's getrandom source and aborts the process itself if it fails.
void secure_random_fill(std::span<Byte> out) {
    ensure_sodium();
    randombytes_buf(out.data(), out.size());
}

std::uint32_t secure_random_u32() {
    ensure_sodium();
    return randombytes_random();
}

} // namespace platform::crypto
