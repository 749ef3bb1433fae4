#pragma once

#include "platform/base/bytes.hpp"

namespace platform::crypto {

/// BLAKE3 with 32 bytes of output, no key, no context.
ByteArray<32> blake3(ByteView data);

} // namespace platform::crypto
