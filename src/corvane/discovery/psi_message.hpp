#pragma once

// The messages of the confidential discovery exchange. Each is one CBOR item: a map of one entry
// from the message's name to a map of its fields.

#include "corvane/addrs/transport_info.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/base/bytes.hpp"
#include "platform/cbor/codec.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <string_view>
#include <variant>

namespace corvane::discovery {

/// One side's half of the exchange's salt, drawn fresh for every exchange.
using SaltHalf = platform::ByteArray<32>;
/// A topic hashed under the exchange's salt.
using SaltedHash = platform::ByteArray<32>;
/// Salted hashes as the receiver keeps them: repeated entries collapse.
using HashSet = std::set<SaltedHash>;
/// Every node with signed addresses that the sender's address book holds, by node id.
using TransportInfoMap = std::map<core::VerifyingKey, addrs::AuthenticatedTransportInfo>;

// Bounds on what a peer can make a node read. A node sends one hash per topic it follows and
// one entry per node it knows, both far below these; a message past them ends the exchange.
inline constexpr std::size_t max_psi_message_size = 4 * 1024 * 1024;
inline constexpr std::size_t max_psi_hashes = 4096;
inline constexpr std::size_t max_psi_transport_infos = 4096;

struct AliceSaltHalf {
    static constexpr std::string_view tag = "AliceSaltHalf";
    SaltHalf alice_salt_half;
    bool operator==(const AliceSaltHalf&) const = default;
};
struct BobSaltHalfAndHashedData {
    static constexpr std::string_view tag = "BobSaltHalfAndHashedData";
    SaltHalf bob_salt_half;
    HashSet topics_for_alice;
    bool operator==(const BobSaltHalfAndHashedData&) const = default;
};
struct AliceHashedData {
    static constexpr std::string_view tag = "AliceHashedData";
    HashSet topics_for_bob;
    bool operator==(const AliceHashedData&) const = default;
};
struct Nodes {
    static constexpr std::string_view tag = "Nodes";
    TransportInfoMap transport_infos;
    bool operator==(const Nodes&) const = default;
};

/// The four messages of the exchange, in the order of their kinds.
struct PsiHashMessage
    : std::variant<AliceSaltHalf, BobSaltHalfAndHashedData, AliceHashedData, Nodes> {
    using Variant = std::variant<AliceSaltHalf, BobSaltHalfAndHashedData, AliceHashedData, Nodes>;
    using Variant::Variant;
    /// The framing's bound on one message, read before the message is buffered whole.
    static constexpr std::size_t max_frame_size = max_psi_message_size;
};

} // namespace corvane::discovery

/// Written with definite lengths and shortest heads. Read leniently: tags skipped, the name as a
/// text or byte string, the fields as a map in any order (unknown keys skipped) or as an array in
/// field order, a salt half as 32 integers or 32 bytes; read strictly: exactly 32 bytes for a salt
/// half and for each hash, valid keys for node ids, and the bounds above.
template <> struct platform::cbor::Codec<corvane::discovery::PsiHashMessage> {
    static void write(Writer& writer, const corvane::discovery::PsiHashMessage& message);
    static Result<corvane::discovery::PsiHashMessage, DecodeError> read(Reader& reader);
};
