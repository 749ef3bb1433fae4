#pragma once

#include "platform/base/bytes.hpp"

namespace platform::quic {

/// A protocol identifier as the handshake carries it. The layer treats it as opaque bytes; its
/// users derive it from a protocol name.
using Alpn = ByteArray<32>;

} // namespace platform::quic
