/*
 * Builds endpoint ids either from raw bytes, which are checked for length and curve membership, or
 * straight from a key pair, and prints them as hex.
 */
#include "platform/addressing/endpoint_id.hpp"

#include "platform/base/hex.hpp"

#include <algorithm>

namespace platform::addressing {

std::optional<EndpointId> EndpointId::from_bytes(ByteView bytes) {
    crypto::Ed25519PublicKey key;
    // The length must be checked before the copy, because `key` has a fixed size and longer input
    // would write past its end.
    if (bytes.size() != key.size())
        return std::nullopt;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    if (!crypto::ed25519_is_curve_point(key))
        return std::nullopt;
    return EndpointId(key);
}

EndpointId EndpointId::of(const crypto::Ed25519KeyPair& key_pair) {
    return EndpointId(key_pair.public_key());
}

std::string EndpointId::to_hex() const {
    return platform::to_hex(key_);
}

} // namespace platform::addressing
