#pragma once

#include "platform/base/result.hpp"
#include "platform/url/parse_error.hpp"
#include "platform/url/url_record.hpp"

#include <string_view>

namespace platform::url {

/// The standard's basic URL parser, without a state override: `input` is read against `base`
/// when it is relative.
Result<UrlRecord, ParseError> parse_record(std::string_view input, const UrlRecord* base);

} // namespace platform::url
