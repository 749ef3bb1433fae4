#pragma once

#include "platform/base/result.hpp"
#include "platform/url/parse_error.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url {

/// Eight 16-bit pieces, most significant first.
using Ipv6Address = std::array<std::uint16_t, 8>;

/// Reads the text between a host's brackets: hex pieces separated by ":", at most one "::" for a
/// run of zeros, and optionally a dotted IPv4 address as the last two pieces.
Result<Ipv6Address, ParseError> parse_ipv6(std::string_view text);

/// Lower-case hex pieces with the first longest run of two or more zero pieces written as "::";
/// no brackets.
std::string serialise_ipv6(const Ipv6Address& address);

} // namespace platform::url
