/*
 * Turns probe messages into datagrams and back. All three kinds start with the same four magic
 * bytes and a kind byte; a ping or pong then carries a transaction and a sender, a candidate list
 * a count and its addresses. decode_probe gives nothing for a datagram that departs from the
 * layout, so a caller never sees half a message. The two directions mirror each other, and a
 * change to one needs the same change in the other.
 */
#include "platform/quic/probe_message.hpp"

#include "platform/base/big_endian.hpp"

#include <algorithm>
#include <array>

namespace platform::quic {

namespace {

using boost::asio::ip::udp;

// The first byte's top bit is clear, as in a short-header packet; the rest names the format.
constexpr std::array<Byte, 4> magic{0x2a, 'c', 'v', 'p'};
// Unscoped, so that a kind can be pushed and compared as a plain byte. The values go over the wire
// and must stay as they are.
enum Kind : Byte { ping = 1, pong = 2, candidates = 3 };
constexpr std::size_t header_size = magic.size() + 1;
// 5 bytes of header, 12 of transaction and 32 of sender make 49, the exact size of a pong.
constexpr std::size_t exchange_size = header_size + 12 + 32;

void put(Bytes& out, ByteView bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Does not check the length: the caller must have made sure that at least N bytes are there.
template <std::size_t N> ByteArray<N> take(ByteView bytes) {
    ByteArray<N> out;
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

// Writes a family byte, the raw address and the port with its high byte first: 7 bytes for IPv4,
// 19 for IPv6. Port 4433 goes out as 0x11 0x51.
void put_address(Bytes& out, const udp::endpoint& address) {
    if (address.address().is_v4()) {
        out.push_back(4);
        put(out, address.address().to_v4().to_bytes());
    } else {
        out.push_back(6);
        put(out, address.address().to_v6().to_bytes());
    }
    out.push_back(static_cast<Byte>(address.port() >> 8));
    out.push_back(static_cast<Byte>(address.port()));
}

// Reads one address from the front of `bytes`, dropping what it read; nothing when malformed.
std::optional<udp::endpoint> take_address(ByteView& bytes) {
    if (bytes.empty() || (bytes[0] != 4 && bytes[0] != 6))
        return std::nullopt;
    const std::size_t ip_size = bytes[0] == 4 ? 4 : 16;
    // Checked before anything is read, and `bytes` is left as it was on failure.
    if (bytes.size() < 1 + ip_size + 2)
        return std::nullopt;
    const auto ip = bytes.subspan(1, ip_size);
    boost::asio::ip::address address;
    if (ip_size == 4)
        address = boost::asio::ip::address_v4(take<4>(ip));
    else
        address = boost::asio::ip::address_v6(take<16>(ip));
    const auto port = read_big_endian<std::uint16_t>(bytes, 1 + ip_size);
    bytes = bytes.subspan(3 + ip_size);
    return udp::endpoint(address, port);
}

template <typename Exchange> Bytes encode_exchange(Kind kind, const Exchange& message) {
    Bytes out(magic.begin(), magic.end());
    out.push_back(kind);
    put(out, message.transaction);
    put(out, message.sender);
    return out;
}

} // namespace

Bytes encode_probe(const ProbeMessage& message) {
    if (const auto* ping_message = std::get_if<ProbePing>(&message)) {
        auto out = encode_exchange(ping, *ping_message);
        // Pads with zeros up to the size decode_probe demands; the padding itself is not looked at
        // there.
        out.resize(probe_ping_size, 0);
        return out;
    }
    if (const auto* pong_message = std::get_if<ProbePong>(&message))
        return encode_exchange(pong, *pong_message);
    const auto& list = std::get<ProbeCandidates>(message).addresses;
    Bytes out(magic.begin(), magic.end());
    out.push_back(candidates);
    // The receiver refuses a whole list that exceeds the bound, so a longer one is cut here and
    // its last addresses are not sent.
    const auto count = std::min(list.size(), max_probe_candidates);
    out.push_back(static_cast<Byte>(count));
    for (std::size_t at = 0; at < count; ++at)
        put_address(out, list[at]);
    return out;
}

std::optional<ProbeMessage> decode_probe(ByteView datagram) {
    if (datagram.size() < header_size || !std::equal(magic.begin(), magic.end(), datagram.begin()))
        return std::nullopt;
    const auto kind = datagram[magic.size()];
    auto body = datagram.subspan(header_size);
    if (kind == ping || kind == pong) {
        // A ping shorter than its padded size could make its pong an amplifier.
        if (datagram.size() != (kind == ping ? probe_ping_size : exchange_size))
            return std::nullopt;
        const auto transaction = take<12>(body);
        const auto sender = take<32>(body.subspan(12));
        if (kind == ping)
            return ProbePing{transaction, sender};
        return ProbePong{transaction, sender};
    }
    // The count byte must be present, but it may be 0: an empty list is valid.
    if (kind != candidates || body.empty() || body[0] > max_probe_candidates)
        return std::nullopt;
    const std::size_t count = body[0];
    body = body.subspan(1);
    ProbeCandidates list;
    for (std::size_t at = 0; at < count; ++at) {
        // Each call moves `body` past the address it read, so the next turn starts at the
        // following one.
        auto address = take_address(body);
        if (!address)
            return std::nullopt;
        list.addresses.push_back(*address);
    }
    // Bytes left over mean the count and the content disagree, so the list is refused as a whole.
    if (!body.empty())
        return std::nullopt;
    return list;
}

} // namespace platform::quic
