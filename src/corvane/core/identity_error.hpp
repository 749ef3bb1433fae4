/*
 * Defines the causes for which bytes or text are refused as keys, signatures or identifiers, each
 * a small struct with a name and a message, and gathers them into one error type. The length and
 * hex causes also serve IdentifierError, so changing them affects both.
 */
#pragma once

#include "platform/base/error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::core {

namespace identity_error {
struct InvalidLength {
    static constexpr std::string_view name = "InvalidLength";
    // The placeholders stand in the order of the members below: given, then expected.
    static constexpr std::string_view text = "invalid bytes length of {}, expected {} bytes";
    std::size_t given;
    std::size_t expected;
};
struct InvalidHexEncoding {
    static constexpr std::string_view name = "InvalidHexEncoding";
    static constexpr std::string_view text = "invalid hex encoding in string";
};
struct InvalidKey {
    static constexpr std::string_view name = "InvalidKey";
    static constexpr std::string_view text = "invalid signature: {}";
    std::string reason;
};
} // namespace identity_error

/// Why bytes or text do not make a key or a signature.
class IdentityError
    : public platform::ErrorOf<identity_error::InvalidLength, identity_error::InvalidHexEncoding,
                               identity_error::InvalidKey> {
    using ErrorOf::ErrorOf;
};

} // namespace corvane::core
