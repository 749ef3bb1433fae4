#pragma once

// The frames a relay client and server exchange, one to a WebSocket binary message. The first
// byte names the frame; its fields follow with no lengths, since the message has one:
//
//   ServerChallenge  0x01  nonce (32)
//   ClientProof      0x02  client key (32), signature (64) of the proof message for the nonce
//   ServerAccepted   0x03  nothing
//   SendDatagram     0x04  destination key (32), datagram (1 to max_datagram_size)
//   ReceivedDatagram 0x05  source key (32), datagram (1 to max_datagram_size)

#include "platform/base/bytes.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"
#include "platform/crypto/ed25519.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace platform::relay {

/// The largest datagram a frame carries: room for a QUIC packet on any usual path.
constexpr std::size_t max_datagram_size = 1500;
/// The largest frame: type, key and the largest datagram.
constexpr std::size_t max_frame_size = 1 + 32 + max_datagram_size;

using Nonce = ByteArray<32>;

struct ServerChallenge {
    Nonce nonce;
    friend bool operator==(const ServerChallenge&, const ServerChallenge&) = default;
};
struct ClientProof {
    crypto::Ed25519PublicKey key;
    crypto::Ed25519Signature signature;
    friend bool operator==(const ClientProof&, const ClientProof&) = default;
};
struct ServerAccepted {
    friend bool operator==(const ServerAccepted&, const ServerAccepted&) = default;
};
struct SendDatagram {
    crypto::Ed25519PublicKey destination;
    Bytes datagram;
    friend bool operator==(const SendDatagram&, const SendDatagram&) = default;
};
struct ReceivedDatagram {
    crypto::Ed25519PublicKey source;
    Bytes datagram;
    friend bool operator==(const ReceivedDatagram&, const ReceivedDatagram&) = default;
};

using RelayFrame =
    std::variant<ServerChallenge, ClientProof, ServerAccepted, SendDatagram, ReceivedDatagram>;

namespace frame_error {
struct Empty {
    static constexpr std::string_view name = "Empty";
    static constexpr std::string_view text = "empty relay frame";
};
struct UnknownType {
    static constexpr std::string_view name = "UnknownType";
    static constexpr std::string_view text = "unknown relay frame type {}";
    unsigned type;
};
struct WrongLength {
    static constexpr std::string_view name = "WrongLength";
    static constexpr std::string_view text = "relay frame of type {} has {} bytes, expected {}";
    unsigned type;
    std::size_t given;
    std::size_t expected;
};
struct TooShort {
    static constexpr std::string_view name = "TooShort";
    static constexpr std::string_view text =
        "relay frame of type {} has {} bytes, at least {} needed";
    unsigned type;
    std::size_t given;
    std::size_t least;
};
struct DatagramSize {
    static constexpr std::string_view name = "DatagramSize";
    static constexpr std::string_view text = "relayed datagram of {} bytes, expected 1 to {}";
    std::size_t given;
    std::size_t most;
};
struct NotCurvePoint {
    static constexpr std::string_view name = "NotCurvePoint";
    static constexpr std::string_view text = "relay frame names a key that is no curve point: {}";
    std::string key_hex; // the key's hex digits, as the text shows them
};
} // namespace frame_error

/// Why bytes are no relay frame.
class FrameError
    : public ErrorOf<frame_error::Empty, frame_error::UnknownType, frame_error::WrongLength,
                     frame_error::TooShort, frame_error::DatagramSize, frame_error::NotCurvePoint> {
public:
    using ErrorOf::ErrorOf;
};

/// The frame's bytes. A datagram frame must carry 1 to `max_datagram_size` bytes: anything else
/// is the caller's error and ends the process.
Bytes encode_frame(const RelayFrame& frame);

/// Any bytes give a frame or the reason they are none. What decodes encodes to the same bytes.
Result<RelayFrame, FrameError> decode_frame(ByteView bytes);

/// A proof of `key`'s secret for the server's `nonce`.
ClientProof make_proof(const crypto::Ed25519KeyPair& key, const Nonce& nonce);

/// Whether `proof` signs `nonce` with the key it names.
bool proof_is_valid(const ClientProof& proof, const Nonce& nonce);

} // namespace platform::relay
