/*
 * Turns relay frames into the bytes of one message and back, and makes and checks the signature
 * with which a client proves its key. Encoding visits the frame variant and writes a type byte
 * followed by the fields; decoding switches on that byte and checks the length before it copies a
 * field out. Both directions share the type values and field order, so a change to one needs the
 * same change in the other. Proving and checking likewise build the signed message through one
 * helper. Nothing here keeps state between calls.
 */
#include "platform/relay/relay_frame.hpp"

#include "platform/base/hex.hpp"
#include "platform/base/invariant.hpp"

#include <algorithm>

namespace platform::relay {
namespace {

// These values are the first byte on the wire, so changing one breaks peers built with the old
// value.
enum FrameType : Byte {
    server_challenge = 0x01,
    client_proof = 0x02,
    server_accepted = 0x03,
    send_datagram = 0x04,
    received_datagram = 0x05,
};

constexpr std::size_t key_size = 32;

/// Signed with the nonce so that a signature made for anything else, or for another server's
/// challenge, proves nothing here. The zero byte ends the text, so no text is a prefix of another.
constexpr std::string_view proof_domain = "corvane relay proof v1";

// Gives 55 bytes: 22 of text, the zero byte and the 32 of the nonce. Signer and verifier must
// build exactly the same bytes, or a genuine proof fails.
Bytes proof_message(const Nonce& nonce) {
    Bytes message(proof_domain.begin(), proof_domain.end());
    message.push_back(0);
    message.insert(message.end(), nonce.begin(), nonce.end());
    return message;
}

// Copies the first N bytes and ignores the rest. It checks no length, so callers must first make
// sure that N bytes are there.
template <std::size_t N> ByteArray<N> take_array(ByteView bytes) {
    ByteArray<N> out;
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

Result<crypto::Ed25519PublicKey, FrameError> take_key(ByteView bytes) {
    auto key = take_array<key_size>(bytes);
    if (!crypto::ed25519_is_curve_point(key))
        return std::unexpected(frame_error::NotCurvePoint{to_hex(key)});
    return key;
}

// Needs at least one byte, since the error reports bytes[0]; decode_frame turns empty input away
// before it comes here.
Result<void, FrameError> expect_length(ByteView bytes, std::size_t expected) {
    if (bytes.size() != expected)
        return std::unexpected(frame_error::WrongLength{bytes[0], bytes.size(), expected});
    return {};
}

/// The key and datagram of the two datagram frames, which differ only in whose key it is.
template <typename Frame> Result<RelayFrame, FrameError> decode_datagram(ByteView bytes) {
    // The least is 34 bytes: type, key and one datagram byte. An empty datagram is therefore
    // reported as TooShort, and DatagramSize means too large: a 1534-byte frame leaves 1501, one
    // over the limit.
    if (bytes.size() < 1 + key_size + 1)
        return std::unexpected(frame_error::TooShort{bytes[0], bytes.size(), 1 + key_size + 1});
    const auto datagram = bytes.subspan(1 + key_size);
    if (datagram.size() > max_datagram_size)
        return std::unexpected(frame_error::DatagramSize{datagram.size(), max_datagram_size});
    // The key is not checked here, which would cost as much as the datagram's whole trip: the
    // server only ever delivers to keys proven to it, and names only such keys as sources.
    return Frame{take_array<key_size>(bytes.subspan(1)), Bytes(datagram.begin(), datagram.end())};
}

Bytes encode_datagram(FrameType type, const crypto::Ed25519PublicKey& key, ByteView datagram) {
    if (datagram.empty() || datagram.size() > max_datagram_size)
        invariant_broken("relay datagram of a size no frame carries");
    Bytes out{type};
    out.insert(out.end(), key.begin(), key.end());
    out.insert(out.end(), datagram.begin(), datagram.end());
    return out;
}

// One overload for each alternative of RelayFrame; std::visit does not compile if one is missing.
struct Encoder {
    Bytes operator()(const ServerChallenge& frame) const {
        Bytes out{server_challenge};
        out.insert(out.end(), frame.nonce.begin(), frame.nonce.end());
        return out;
    }
    Bytes operator()(const ClientProof& frame) const {
        Bytes out{client_proof};
        out.insert(out.end(), frame.key.begin(), frame.key.end());
        out.insert(out.end(), frame.signature.begin(), frame.signature.end());
        return out;
    }
    Bytes operator()(const ServerAccepted&) const { return Bytes{server_accepted}; }
    Bytes operator()(const SendDatagram& frame) const {
        return encode_datagram(send_datagram, frame.destination, frame.datagram);
    }
    Bytes operator()(const ReceivedDatagram& frame) const {
        return encode_datagram(received_datagram, frame.source, frame.datagram);
    }
};

} // namespace

Bytes encode_frame(const RelayFrame& frame) {
    return std::visit(Encoder{}, frame);
}

Result<RelayFrame, FrameError> decode_frame(ByteView bytes) {
    if (bytes.empty())
        return std::unexpected(frame_error::Empty{});
    switch (bytes[0]) {
    case server_challenge:
        if (auto length = expect_length(bytes, 1 + sizeof(Nonce)); !length)
            return std::unexpected(length.error());
        return ServerChallenge{take_array<sizeof(Nonce)>(bytes.subspan(1))};
    case client_proof: {
        // Exact lengths leave no room for trailing bytes, which would be lost when the frame is
        // encoded again. A proof has 97 bytes: the key at 1 to 32, the signature at 33 to 96.
        if (auto length = expect_length(bytes, 1 + key_size + sizeof(crypto::Ed25519Signature));
            !length)
            return std::unexpected(length.error());
        auto key = take_key(bytes.subspan(1));
        if (!key)
            return std::unexpected(key.error());
        return ClientProof{
            *key, take_array<sizeof(crypto::Ed25519Signature)>(bytes.subspan(1 + key_size))};
    }
    case server_accepted:
        if (auto length = expect_length(bytes, 1); !length)
            return std::unexpected(length.error());
        return ServerAccepted{};
    case send_datagram:
        return decode_datagram<SendDatagram>(bytes);
    case received_datagram:
        return decode_datagram<ReceivedDatagram>(bytes);
    default:
        return std::unexpected(frame_error::UnknownType{bytes[0]});
    }
}

ClientProof make_proof(const crypto::Ed25519KeyPair& key, const Nonce& nonce) {
    return ClientProof{key.public_key(), key.sign(proof_message(nonce))};
}

// Checks against the key the proof itself names, so the nonce must be the one sent in this
// connection's challenge; an old proof then fails.
bool proof_is_valid(const ClientProof& proof, const Nonce& nonce) {
    return crypto::ed25519_verify(proof.key, proof_message(nonce), proof.signature);
}

} // namespace platform::relay
