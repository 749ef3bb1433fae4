#include "corvane/core/verifying_key.hpp"

#include "platform/crypto/ed25519.hpp"

namespace corvane::core {

platform::Result<VerifyingKey, IdentityError> VerifyingKey::from_slice(platform::ByteView bytes) {
    auto array = fixed_from_slice<size, IdentityError, identity_error::InvalidLength>(bytes);
    if (!array) return std::unexpected(array.error());
    if (!platform::crypto::ed25519_is_curve_point(*array)) {
        return std::unexpected(
            identity_error::InvalidKey{"the bytes are not a point of the Ed25519 curve"});
    }
    return VerifyingKey(*array);
}

platform::Result<VerifyingKey, IdentityError> VerifyingKey::from_str(std::string_view text) {
    return fixed_from_str<VerifyingKey, identity_error::InvalidHexEncoding>(text);
}

bool ed25519_verify(const VerifyingKey& key, platform::ByteView message,
                    const Signature& signature) {
    return platform::crypto::ed25519_verify(key.as_bytes(), message, signature.as_bytes());
}

} // namespace corvane::core
