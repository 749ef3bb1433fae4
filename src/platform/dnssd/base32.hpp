#pragma once

#include "platform/base/bytes.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform::dnssd {

/// RFC 4648 base32 in lower case and without padding, the form a DNS label carries.
std::string base32_lower(ByteView bytes);

/// The bytes of `text` in that form; upper-case letters are read too, since DNS compares names
/// without regard to case. Nothing when a character is outside the alphabet, the length cannot
/// end a base32 text, or the unused low bits of the last character are not zero (so that every
/// byte string has exactly one spelling).
std::optional<Bytes> decode_base32(std::string_view text);

} // namespace platform::dnssd
