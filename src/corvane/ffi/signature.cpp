/*
 * Moves signatures between raw bytes, hex text and the facade's shared object, checking form only
 * and not validity.
 */
#include "corvane/ffi/signature.hpp"

#include "corvane/ffi/conversion.hpp"
#include "platform/base/hex.hpp"

namespace corvane_ffi {

platform::Result<std::shared_ptr<Signature>, ConversionError>
Signature::from_bytes(platform::ByteView value) {
    // The lambda sits inside a member function, so it may call the private constructor.
    return then_make(exact_bytes<64>(value), [](const auto& bytes) {
        return std::shared_ptr<Signature>(new Signature(bytes));
    });
}

platform::Result<std::shared_ptr<Signature>, ConversionError>
Signature::from_hex(std::string_view value) {
    return from_hex_as_bytes<Signature>(value);
}

std::string Signature::to_hex() const {
    return platform::to_hex(bytes_);
}

} // namespace corvane_ffi
