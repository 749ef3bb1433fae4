/*
 * Builds signatures from raw bytes or hex text through the shared fixed-size helpers, reporting
 * failures as IdentityError; neither way checks the signature against a key or message.
 */
#include "corvane/core/signature.hpp"

namespace corvane::core {

platform::Result<Signature, IdentityError> Signature::from_slice(platform::ByteView bytes) {
    auto array = fixed_from_slice<size, IdentityError, identity_error::InvalidLength>(bytes);
    if (!array)
        return std::unexpected(array.error());
    return Signature(*array);
}

platform::Result<Signature, IdentityError> Signature::from_str(std::string_view text) {
    return fixed_from_str<Signature, identity_error::InvalidHexEncoding>(text);
}

} // namespace corvane::core
