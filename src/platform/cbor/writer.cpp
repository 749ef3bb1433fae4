/*
 * Encodes an item as a head, which packs a major type and an argument, followed by any payload,
 * appended to the caller's buffer. Nothing tracks nesting, so the count in an array or map head
 * must match the items written next.
 */
#include "platform/cbor/writer.hpp"

namespace platform::cbor {

void Writer::write_bytes(ByteView bytes) {
    write_head(2, bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void Writer::write_text(std::string_view text) {
    const ByteView bytes = as_bytes(text);
    write_head(3, bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void Writer::write_head(std::uint8_t major, std::uint64_t argument) {
    const auto initial = static_cast<Byte>(major << 5);
    auto put_big_endian = [&](int width) {
        for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
            out_.push_back(static_cast<Byte>(argument >> shift));
        }
    };
    // Below 24 the argument shares the initial byte; otherwise 24 to 27 there announces 1, 2, 4 or
    // 8 bytes: major 2 with 500 gives 0x59 0x01 0xf4.
    if (argument < 24) {
        out_.push_back(initial | static_cast<Byte>(argument));
    } else if (argument <= 0xff) {
        out_.push_back(initial | 24);
        put_big_endian(1);
    } else if (argument <= 0xffff) {
        out_.push_back(initial | 25);
        put_big_endian(2);
    } else if (argument <= 0xffffffff) {
        out_.push_back(initial | 26);
        put_big_endian(4);
    } else {
        out_.push_back(initial | 27);
        put_big_endian(8);
    }
}

void Writer::write_byte_integers(ByteView bytes) {
    begin_array(bytes.size());
    // Values of 24 and above take two bytes each.
    for (const Byte byte : bytes)
        write_unsigned(byte);
}

} // namespace platform::cbor
