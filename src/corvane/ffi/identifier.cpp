/*
 * Implements the 32-byte identifiers once for topics and networks, and converts a network id to
 * the engine's type. The template bodies live here and not in the header, so the instantiations at
 * the end are what other sources link against.
 */
#include "corvane/ffi/identifier.hpp"

#include "corvane/core/signing_key.hpp"
#include "corvane/ffi/conversion.hpp"
#include "corvane/ffi/values_engine.hpp"
#include "platform/base/hex.hpp"

namespace corvane_ffi {

template <typename Tag>
platform::Result<std::shared_ptr<Identifier<Tag>>, ConversionError>
Identifier<Tag>::from_bytes(platform::ByteView value) {
    return then_make(exact_bytes<32>(value), [](const auto& bytes) {
        return std::shared_ptr<Identifier>(new Identifier(bytes));
    });
}

template <typename Tag>
std::shared_ptr<Identifier<Tag>> Identifier<Tag>::from_hash(const Hash& hash) {
    // A `Hash` holds exactly 32 bytes, so the length check in `from_bytes` cannot fail here and
    // the result is dereferenced without a test.
    return *from_bytes(hash.to_bytes());
}

template <typename Tag>
platform::Result<std::shared_ptr<Identifier<Tag>>, ConversionError>
Identifier<Tag>::from_hex(std::string_view value) {
    return then_make(exact_hex_bytes<32>(value), [](const auto& bytes) {
        return std::shared_ptr<Identifier>(new Identifier(bytes));
    });
}

template <typename Tag> std::shared_ptr<Identifier<Tag>> Identifier<Tag>::random() {
    return std::shared_ptr<Identifier>(new Identifier(corvane::core::random_bytes_32()));
}

template <typename Tag> std::string Identifier<Tag>::to_hex() const {
    return platform::to_hex(bytes_);
}

corvane::core::NetworkId engine_value(const NetworkId& network_id) {
    return *corvane::core::NetworkId::from_slice(network_id.to_bytes());
}

// Each line pairs with an `extern template` in the header. A further tag needs both, or its
// members are undefined at link time.
template class Identifier<TopicTag>;
template class Identifier<NetworkIdTag>;

} // namespace corvane_ffi
