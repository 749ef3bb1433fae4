/*
 * Converts between a node's key and the DNS label that names it, refusing heard labels that cannot
 * be a key.
 */
#include "platform/dnssd/instance_key.hpp"

#include "platform/crypto/ed25519.hpp"
#include "platform/dnssd/base32.hpp"

#include <algorithm>

namespace platform::dnssd {

namespace {
constexpr std::size_t label_size = 52; // 256 bits in 5-bit characters, rounded up
}

std::string InstanceKey::label() const {
    return base32_lower(bytes);
}

std::optional<InstanceKey> InstanceKey::from_label(std::string_view label) {
    if (label.size() != label_size)
        return std::nullopt;
    const auto decoded = decode_base32(label);
    if (!decoded || decoded->size() != 32)
        return std::nullopt;
    InstanceKey key;
    std::ranges::copy(*decoded, key.bytes.begin());
    // The length alone does not settle it: not every 32-byte value is a point on the curve.
    if (!crypto::ed25519_is_curve_point(key.bytes))
        return std::nullopt;
    return key;
}

} // namespace platform::dnssd
