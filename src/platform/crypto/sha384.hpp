#pragma once

#include "platform/base/bytes.hpp"

namespace platform::crypto {

/// SHA-384, as the checksums of the database's migrations use it.
ByteArray<48> sha384(ByteView data);

} // namespace platform::crypto
