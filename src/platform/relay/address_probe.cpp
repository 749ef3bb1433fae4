/*
 * Builds and parses the binding messages by which a node learns its address as the server sees it.
 * A client draws a transaction id, sends the request made from it and checks what comes back
 * against the same id; the server turns a request and its source address into an answer. Both
 * sides validate through the same header check and mask the address with the same XOR key. Nothing
 * is kept between calls, so the client must hold on to the id until its answer arrives.
 */
#include "platform/relay/address_probe.hpp"

#include "platform/base/big_endian.hpp"
#include "platform/crypto/secure_random.hpp"

#include <algorithm>
#include <cstdint>

namespace platform::relay {
namespace {

using boost::asio::ip::udp;

constexpr std::uint16_t binding_request = 0x0001;
constexpr std::uint16_t binding_success = 0x0101;
constexpr std::uint16_t xor_mapped_address = 0x0020;
constexpr std::uint16_t padding = 0x0026;
constexpr std::uint32_t magic_cookie = 0x2112A442;
constexpr Byte family_ipv4 = 0x01;
constexpr Byte family_ipv6 = 0x02;

constexpr std::size_t header_size = 20;
constexpr std::size_t attribute_header_size = 4;
// Four bytes come before the address in either value: a zero, the family and the two bytes of the
// port.
constexpr std::size_t ipv4_value_size = 4 + 4;
constexpr std::size_t ipv6_value_size = 4 + 16;
// An IPv6 answer takes 20 + 4 + 20 = 44 bytes, an IPv4 answer 20 + 4 + 8 = 32.
constexpr std::size_t longest_answer_size = header_size + attribute_header_size + ipv6_value_size;

void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<Byte>(value >> 8));
    out.push_back(static_cast<Byte>(value));
}

void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
    put_u16(out, static_cast<std::uint16_t>(value));
}

/// A message's type and transaction id, once the header has proved to be one of ours: cookie
/// in place and the stated length that of the attributes that follow.
struct Header {
    std::uint16_t type;
    ProbeTransaction transaction;
};

// The size test must come first, since the reads after it reach into the first 20 bytes. The
// stated length has to match exactly, so surplus bytes are refused as well as missing ones: a
// 44-byte message must state 24.
std::optional<Header> read_header(ByteView message) {
    if (message.size() < header_size || (message[0] & 0xc0) != 0 ||
        read_big_endian<std::uint32_t>(message, 4) != magic_cookie ||
        read_big_endian<std::uint16_t>(message, 2) != message.size() - header_size ||
        read_big_endian<std::uint16_t>(message, 2) % 4 != 0)
        return std::nullopt;
    Header header{read_big_endian<std::uint16_t>(message, 0), {}};
    std::copy_n(message.begin() + 8, header.transaction.size(), header.transaction.begin());
    return header;
}

// The size given leaves out the header itself. Both callers pass at most 24, so the cast to
// sixteen bits loses nothing.
Bytes header_bytes(std::uint16_t type, std::size_t attributes_size, const ProbeTransaction& id) {
    Bytes out;
    put_u16(out, type);
    put_u16(out, static_cast<std::uint16_t>(attributes_size));
    put_u32(out, magic_cookie);
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

/// The key an address is masked with: the cookie, then the transaction id for IPv6's last 12.
ByteArray<16> address_mask(const ProbeTransaction& id) {
    ByteArray<16> mask{};
    // Shifts of 24, 16, 8 and 0 lay the cookie out in network order: 21 12 A4 42.
    for (int i = 0; i < 4; ++i)
        mask[i] = static_cast<Byte>(magic_cookie >> (24 - 8 * i));
    std::copy(id.begin(), id.end(), mask.begin() + 4);
    return mask;
}

/// An IPv4 peer seen through a dual-stack socket is told its IPv4 address, which is what it knows.
udp::endpoint unmapped(const udp::endpoint& from) {
    const auto address = from.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return {boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()),
                from.port()};
    return from;
}

Bytes answer_for(const udp::endpoint& from, const ProbeTransaction& id) {
    const auto mask = address_mask(id);
    Bytes address;
    if (from.address().is_v4()) {
        const auto bytes = from.address().to_v4().to_bytes();
        address.assign(bytes.begin(), bytes.end());
    } else {
        const auto bytes = from.address().to_v6().to_bytes();
        address.assign(bytes.begin(), bytes.end());
    }
    for (std::size_t i = 0; i < address.size(); ++i)
        address[i] ^= mask[i];
    Bytes out = header_bytes(binding_success, attribute_header_size + 4 + address.size(), id);
    put_u16(out, xor_mapped_address);
    put_u16(out, static_cast<std::uint16_t>(4 + address.size()));
    out.push_back(0);
    out.push_back(from.address().is_v4() ? family_ipv4 : family_ipv6);
    // The port is masked with the cookie's upper half, 0x2112: port 4433, or 0x1151, is sent as
    // 0x3043.
    put_u16(out, static_cast<std::uint16_t>(from.port() ^ (magic_cookie >> 16)));
    out.insert(out.end(), address.begin(), address.end());
    return out;
}

// The family and the exact size must agree, so an IPv4 family with a 20-byte value yields nothing.
// The first byte is not looked at.
std::optional<udp::endpoint> read_mapped_address(ByteView value, const ProbeTransaction& id) {
    if (value.size() < 4)
        return std::nullopt;
    const auto mask = address_mask(id);
    const auto port =
        static_cast<std::uint16_t>(read_big_endian<std::uint16_t>(value, 2) ^ (magic_cookie >> 16));
    if (value[1] == family_ipv4 && value.size() == ipv4_value_size) {
        boost::asio::ip::address_v4::bytes_type bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = value[4 + i] ^ mask[i];
        return udp::endpoint(boost::asio::ip::address_v4(bytes), port);
    }
    if (value[1] == family_ipv6 && value.size() == ipv6_value_size) {
        boost::asio::ip::address_v6::bytes_type bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = value[4 + i] ^ mask[i];
        return udp::endpoint(boost::asio::ip::address_v6(bytes), port);
    }
    return std::nullopt;
}

} // namespace

ProbeTransaction random_probe_transaction() {
    ProbeTransaction id;
    crypto::secure_random_fill(id);
    return id;
}

Bytes address_request(const ProbeTransaction& id) {
    // 44 - 20 - 4 leaves 20 bytes of padding, and the header states 24. The resize at the end
    // supplies those 20 bytes as zeros, so it must agree with the length written before it.
    const std::size_t padding_size = longest_answer_size - header_size - attribute_header_size;
    Bytes out = header_bytes(binding_request, attribute_header_size + padding_size, id);
    put_u16(out, padding);
    put_u16(out, static_cast<std::uint16_t>(padding_size));
    out.resize(longest_answer_size, 0);
    return out;
}

std::optional<udp::endpoint> read_address_answer(ByteView message,
                                                 const ProbeTransaction& expected) {
    const auto header = read_header(message);
    // The id must match before any attribute is read; a late answer to an earlier request with
    // another id ends here.
    if (!header || header->type != binding_success || header->transaction != expected)
        return std::nullopt;
    auto attributes = message.subspan(header_size);
    // Attributes of other types are skipped. The first mapped address decides the result, even if
    // its value turns out malformed.
    while (attributes.size() >= attribute_header_size) {
        const auto type = read_big_endian<std::uint16_t>(attributes, 0);
        const std::size_t length = read_big_endian<std::uint16_t>(attributes, 2);
        // Checked before the value is cut out, as the length comes from the message and may point
        // past its end.
        if (length > attributes.size() - attribute_header_size)
            return std::nullopt;
        const auto value = attributes.subspan(attribute_header_size, length);
        if (type == xor_mapped_address)
            return read_mapped_address(value, expected);
        // Values are padded to a multiple of four bytes. The header check made the attributes'
        // length one too, so the padded value still lies within them.
        const std::size_t padded = (length + 3) / 4 * 4;
        // A length of 5 is padded to 8, so the next attribute starts 12 bytes on.
        attributes = attributes.subspan(attribute_header_size + padded);
    }
    return std::nullopt;
}

// Looser than the header check: a message whose stated length is wrong still counts as a probe
// here, though neither reader accepts it.
bool is_address_probe_message(ByteView message) {
    return message.size() >= header_size && (message[0] & 0xc0) == 0 &&
           read_big_endian<std::uint32_t>(message, 4) == magic_cookie;
}

std::optional<Bytes> answer_address_request(ByteView request, const udp::endpoint& from) {
    const auto header = read_header(request);
    if (!header || header->type != binding_request)
        return std::nullopt;
    // Unmapping comes before the size comparison: an IPv4 peer on a dual-stack socket gets a
    // 32-byte answer, not a 44-byte one. A bare 20-byte request is shorter than either and gets
    // none.
    auto answer = answer_for(unmapped(from), header->transaction);
    if (answer.size() > request.size())
        return std::nullopt;
    return answer;
}

} // namespace platform::relay
