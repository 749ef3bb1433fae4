#pragma once

#include "platform/crypto/ed25519.hpp"
#include "platform/dnssd/instance_key.hpp"

namespace dnssd_test {

/// The public key of a made-up node, the same for the same seed in every test and process.
inline platform::dnssd::InstanceKey key_from_seed(int seed) {
    platform::crypto::SecretArray<32> secret;
    secret.data()[0] = static_cast<std::uint8_t>(seed);
    secret.data()[1] = static_cast<std::uint8_t>(seed >> 8);
    return platform::dnssd::InstanceKey{
        platform::crypto::Ed25519KeyPair::from_seed(secret).public_key()};
}

} // namespace dnssd_test
