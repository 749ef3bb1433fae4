#pragma once

#include "platform/cbor/errors.hpp"

#include <fmt/format.h>
#include <string_view>

namespace platform::cbor {

/// The texts of a map with named fields whose field is given twice or not at all.
inline DecodeError duplicate_field(std::string_view field) {
    return DecodeError::semantic(fmt::format("duplicate field `{}`", field));
}

inline DecodeError missing_field(std::string_view field) {
    return DecodeError::semantic(fmt::format("missing field `{}`", field));
}

} // namespace platform::cbor
