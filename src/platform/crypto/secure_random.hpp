#pragma once

#include "platform/base/bytes.hpp"

#include <cstdint>
#include <span>

namespace platform::crypto {

/// Fills `out` from the operating system's secure random source in one request. The source
/// failing ends the process: there is no safe way to go on without it.
void secure_random_fill(std::span<Byte> out);

/// One 32-bit value from the secure random source.
std::uint32_t secure_random_u32();

} // namespace platform::crypto
