#pragma once

#include "platform/base/bytes.hpp"

namespace platform {

/// Whether `bytes` are well-formed UTF-8: shortest forms only, no surrogates, at most U+10FFFF.
bool is_valid_utf8(ByteView bytes);

} // namespace platform
