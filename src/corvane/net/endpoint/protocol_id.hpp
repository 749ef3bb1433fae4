#pragma once

#include "corvane/core/identifier.hpp"
#include "platform/quic/alpn.hpp"

#include <string_view>

namespace corvane::net {

/// The identifier a protocol goes by in the handshake: BLAKE3 of the protocol text's bytes
/// followed by the network id. Nodes of different networks thus never agree on a protocol, even
/// when they speak the same one.
platform::quic::Alpn protocol_id(std::string_view protocol, const core::NetworkId& network_id);

} // namespace corvane::net
