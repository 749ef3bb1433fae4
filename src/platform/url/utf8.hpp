#pragma once

#include <string>
#include <string_view>

namespace platform::url {

/// `text` with each ill-formed UTF-8 sequence (each maximal subpart of one) replaced by U+FFFD,
/// the way a UTF-8 decoder of the web reads bytes.
std::string well_formed_utf8(std::string_view text);

} // namespace platform::url
