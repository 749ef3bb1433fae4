/*
 * Turns bytes into base32 text and back by passing bits through a 32-bit accumulator: eight in and
 * five out when writing, five in and eight out when reading. `bits` counts the low bits not yet
 * used; older ones above them are masked, cast or shifted away.
 */
#include "platform/dnssd/base32.hpp"

#include <cstdint>

namespace platform::dnssd {
namespace {

constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz234567";

std::optional<std::uint8_t> digit_value(char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint8_t>(c - 'a');
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::uint8_t>(c - 'A');
    if (c >= '2' && c <= '7')
        return static_cast<std::uint8_t>(c - '2' + 26);
    return std::nullopt;
}

} // namespace

std::string base32_lower(ByteView bytes) {
    std::string text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (Byte byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text.push_back(alphabet[(buffer >> bits) & 31]);
        }
    }
    // One to four bits are left over and get zeros below them: the byte 0xff gives 31, "7", then
    // 111 becomes 11100, 28, "4".
    if (bits > 0)
        text.push_back(alphabet[(buffer << (5 - bits)) & 31]);
    return text;
}

std::optional<Bytes> decode_base32(std::string_view text) {
    // Lengths 1, 3 and 6 modulo 8 leave too few bits for a further byte.
    const std::size_t rest = text.size() % 8;
    if (rest == 1 || rest == 3 || rest == 6)
        return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() * 5 / 8);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const auto value = digit_value(c);
        if (!value)
            return std::nullopt;
        buffer = (buffer << 5) | *value;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<Byte>(buffer >> bits));
        }
    }
    // After "74" the two bits left are 00 and the text is read; "75" leaves 01 and is refused.
    if ((buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return bytes;
}

} // namespace platform::dnssd
