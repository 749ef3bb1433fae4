/*
 * Raw bytes are checked once, on the way in, and kept as plain bytes; the engine's key is rebuilt
 * from them whenever one is needed.
 */
#include "corvane/ffi/verifying_key.hpp"

#include "corvane/core/signature.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/ffi/conversion.hpp"
#include "corvane/ffi/values_engine.hpp"
#include "platform/base/hex.hpp"

namespace corvane_ffi {

platform::Result<std::shared_ptr<VerifyingKey>, ConversionError>
VerifyingKey::from_bytes(platform::ByteView value) {
    auto bytes = exact_bytes<32>(value);
    if (!bytes)
        return std::unexpected(bytes.error());
    // The length is settled by now, so this checks the curve point. The parsed key is then
    // discarded and only its bytes are stored.
    auto key = corvane::core::VerifyingKey::from_slice(*bytes);
    if (!key)
        return std::unexpected(
            ConversionError{ConversionError::Variant::InvalidLength, key.error().message()});
    // The constructor is private, so `std::make_shared` could not call it.
    return std::shared_ptr<VerifyingKey>(new VerifyingKey(*bytes));
}

platform::Result<std::shared_ptr<VerifyingKey>, ConversionError>
VerifyingKey::from_hex(std::string_view value) {
    return from_hex_as_bytes<VerifyingKey>(value);
}

std::string VerifyingKey::to_hex() const {
    return platform::to_hex(bytes_);
}

corvane::core::VerifyingKey engine_value(const VerifyingKey& key) {
    // The dereference relies on `bytes_` having been checked before construction.
    return *corvane::core::VerifyingKey::from_slice(key.to_bytes());
}

bool VerifyingKey::verify(platform::ByteView bytes, const Signature& signature) const {
    // Any 64 bytes make a signature.
    const auto engine_signature = *corvane::core::Signature::from_slice(signature.to_bytes());
    return corvane::core::ed25519_verify(engine_value(*this), bytes, engine_signature);
}

} // namespace corvane_ffi
