/*
 * Hashes protocol text and network id as one run of bytes, so both nodes must join them in this
 * same order.
 */
#include "corvane/net/endpoint/protocol_id.hpp"

#include "platform/crypto/blake3.hpp"

namespace corvane::net {

platform::quic::Alpn protocol_id(std::string_view protocol, const core::NetworkId& network_id) {
    platform::Bytes input(protocol.begin(), protocol.end());
    const auto& network = network_id.as_bytes();
    input.insert(input.end(), network.begin(), network.end());
    return platform::crypto::blake3(input);
}

} // namespace corvane::net
