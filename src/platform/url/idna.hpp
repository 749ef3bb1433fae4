#pragma once

#include "platform/base/result.hpp"
#include "platform/url/parse_error.hpp"

#include <string>
#include <string_view>

namespace platform::url {

/// The standard's "domain to ASCII", not strict: UTS #46 processing without transitional
/// mappings, with the bidi and joiner checks, without the hyphen, STD3 and DNS-length checks.
/// `domain` is well-formed UTF-8. Fails with an invalid international domain name.
Result<std::string, ParseError> domain_to_ascii(std::string_view domain);

} // namespace platform::url
