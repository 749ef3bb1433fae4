#pragma once

#include "corvane/ffi/flat_error.hpp"

#include <array>
#include <string_view>

namespace corvane_ffi {

struct EphemeralPublishErrorEnumeration {
    static constexpr std::string_view name = "EphemeralPublishError";
    enum class Variant { EphemeralPublish };
    static constexpr std::array<std::string_view, 1> variant_names = {"EphemeralPublish"};
};
/// Why an ephemeral message did not reach the topic's overlay.
using EphemeralPublishError = FlatError<EphemeralPublishErrorEnumeration>;

} // namespace corvane_ffi
