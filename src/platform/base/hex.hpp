#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/bytes.hpp"

namespace platform {

/// Lowercase hex, two digits a byte.
std::string to_hex(ByteView bytes);

/// Reads hex two digits at a time, accepting both cases. Any other character, or an odd number of
/// digits, gives nothing: callers report their own error and keep no detail of this one.
std::optional<Bytes> from_hex(std::string_view text);

} // namespace platform
