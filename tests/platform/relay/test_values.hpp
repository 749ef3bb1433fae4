#pragma once

// Keys and bytes that the relay's tests build their frames from.

#include "platform/base/bytes.hpp"
#include "platform/crypto/ed25519.hpp"

#include <initializer_list>
#include <string_view>

namespace platform::relay::testing {

/// The key pair of a seed of 32 bytes of `seed`.
inline crypto::Ed25519KeyPair key_pair(Byte seed) {
    ByteArray<32> bytes;
    bytes.fill(seed);
    return crypto::Ed25519KeyPair::from_seed(crypto::SecretArray<32>(bytes));
}

/// 32 bytes that decode to no point of the curve.
inline crypto::Ed25519PublicKey not_a_curve_point() {
    crypto::Ed25519PublicKey key{};
    for (key[0] = 2; crypto::ed25519_is_curve_point(key); ++key[0]) {
    }
    return key;
}

inline Bytes filled(std::size_t size, Byte value) {
    return Bytes(size, value);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes text_bytes(std::string_view text) {
    const auto bytes = as_bytes(text);
    return Bytes(bytes.begin(), bytes.end());
}

inline Bytes key_bytes(const crypto::Ed25519PublicKey& key) {
    return Bytes(key.begin(), key.end());
}

} // namespace platform::relay::testing
