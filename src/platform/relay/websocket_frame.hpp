#pragma once

// The frames of a WebSocket connection as bytes, with no I/O: what both sides write. Reading
// them is websocket_decoder.hpp's.
//
//   byte 0  FIN (0x80), three reserved bits, opcode (0x0f)
//   byte 1  MASK (0x80), length: 0 to 125, or 126 and 2 bytes, or 127 and 8 bytes after it
//   then    the masking key (4 bytes) when MASK is set, then the payload, masked by it
//
// A client masks every frame it sends, with a key nobody can foresee, so that a script that
// chooses the payload cannot make the bytes on the wire look like another protocol to a proxy on
// the way; a server masks none.

#include "platform/base/bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::relay::websocket {

enum class Opcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xa,
};

constexpr bool is_control(Opcode opcode) {
    return (static_cast<std::uint8_t>(opcode) & 0x8) != 0;
}

/// The codes a close frame gives for its end.
enum class CloseCode : std::uint16_t {
    Normal = 1000,
    GoingAway = 1001,
    ProtocolError = 1002,
    UnsupportedData = 1003,
    PolicyViolation = 1008,
    MessageTooBig = 1009,
    InternalError = 1011,
    TryAgainLater = 1013,
};

/// Whether a close frame may carry `code`: the registered codes that say why an endpoint ends,
/// and the ranges left to libraries and applications. The others are reserved, or mean "no
/// code" and "no close frame" and so are never sent.
constexpr bool is_sendable_close_code(std::uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

/// The largest payload of a control frame.
constexpr std::size_t max_control_payload = 125;
/// The longest head: two bytes, eight of length, four of masking key.
constexpr std::size_t max_head_size = 14;

using MaskKey = ByteArray<4>;

/// Appends one unfragmented frame with `payload` to `out`, masked with `mask` when given.
void append_frame(Bytes& out, Opcode opcode, ByteView payload,
                  const std::optional<MaskKey>& mask = std::nullopt);

/// The payload of a close frame: the code, then the reason, cut to what fits a control frame.
Bytes close_payload(CloseCode code, std::string_view reason);

/// XORs `bytes` with `mask`, the first byte with the key's byte at `offset` modulo 4: masking
/// and unmasking are the same.
void apply_mask(std::span<Byte> bytes, const MaskKey& mask, std::size_t offset = 0);

} // namespace platform::relay::websocket
