/*
 * Serialises frames by appending head, optional key and payload to the caller's buffer; masking
 * runs in place on the copied payload, so the caller's bytes stay unchanged.
 */
#include "platform/relay/websocket_frame.hpp"

#include <algorithm>

namespace platform::relay::websocket {

void append_frame(Bytes& out, Opcode opcode, ByteView payload, const std::optional<MaskKey>& mask) {
    const Byte mask_bit = mask ? 0x80 : 0x00;
    out.push_back(static_cast<Byte>(0x80 | static_cast<Byte>(opcode)));
    const std::uint64_t size = payload.size();
    if (size < 126) {
        out.push_back(static_cast<Byte>(mask_bit | size));
    } else {
        // A size of 300 gives marker 126, then 0x01 0x2c, high byte first; 65536 no longer fits
        // two bytes and takes marker 127 with eight.
        const int length_bytes = size <= 0xffff ? 2 : 8;
        out.push_back(static_cast<Byte>(mask_bit | (length_bytes == 2 ? 126 : 127)));
        for (int shift = 8 * (length_bytes - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<Byte>(size >> shift));
    }
    if (mask)
        out.insert(out.end(), mask->begin(), mask->end());
    // `out` may already hold earlier frames, so only the bytes from here on are masked.
    const auto start = out.size();
    out.insert(out.end(), payload.begin(), payload.end());
    if (mask)
        apply_mask(std::span(out).subspan(start), *mask);
}

Bytes close_payload(CloseCode code, std::string_view reason) {
    const auto value = static_cast<std::uint16_t>(code);
    Bytes payload{static_cast<Byte>(value >> 8), static_cast<Byte>(value)};
    // Our reasons are ASCII, so a cut cannot split a character.
    const auto kept = reason.substr(0, max_control_payload - payload.size());
    payload.insert(payload.end(), kept.begin(), kept.end());
    return payload;
}

// A payload handled in pieces needs `offset`: after 6 bytes, the next piece starts with mask[6 %
// 4], which is mask[2].
void apply_mask(std::span<Byte> bytes, const MaskKey& mask, std::size_t offset) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] ^= mask[(offset + i) % mask.size()];
}

} // namespace platform::relay::websocket
