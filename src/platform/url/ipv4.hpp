#pragma once

#include "platform/base/result.hpp"
#include "platform/url/parse_error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url {

using Ipv4Address = std::uint32_t;

/// Whether a domain's last label is a number, which makes the whole domain an IPv4 address that
/// must parse as one ("1.2.3.4", "0x7f.1", "example.123").
bool ends_in_number(std::string_view domain);

/// Reads one to four dot-separated numbers, each decimal, octal ("0" prefix) or hexadecimal
/// ("0x" prefix), the last filling the bytes the others left.
Result<Ipv4Address, ParseError> parse_ipv4(std::string_view text);

std::string serialise_ipv4(Ipv4Address address);

} // namespace platform::url
