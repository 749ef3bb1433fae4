#pragma once

// The confidential discovery exchange: two nodes learn which topics they share, while only
// salted hashes of topics travel, then each hands the other the signed addresses of every node
// it knows. The side that opened the connection plays Alice, the side that accepted it Bob:
//
//     Alice: AliceSaltHalf          -> Bob
//     Bob:   BobSaltHalfAndHashedData -> Alice
//     Alice: AliceHashedData        -> Bob
//     Bob:   Nodes                  -> Alice
//     Alice: Nodes                  -> Bob
//
// The salt is both halves and a byte for the direction, so a list of hashes means something only
// within its own exchange and direction: each side learns of the other's list how long it is and
// which of the topics it can hash itself occur in it.

#include "corvane/core/identifier.hpp"
#include "corvane/discovery/discovery_session_error.hpp"
#include "corvane/discovery/psi_message.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "corvane/sync/protocols/framed_reader.hpp"
#include "corvane/sync/protocols/framed_writer.hpp"

#include <cstdint>
#include <set>
#include <span>
#include <vector>

namespace corvane::discovery {

/// The protocol text the exchange's connections are opened for.
inline constexpr std::string_view discovery_alpn = "corvane/confidential_discovery/v1";

/// Alice's half, Bob's half, then the direction's byte.
using PsiSalt = platform::ByteArray<65>;

/// The direction byte of the salt: the hashes Alice sends, and those Bob sends.
enum class PsiDirection : std::uint8_t { ForBob = 0x00, ForAlice = 0x01 };

PsiSalt psi_salt(const SaltHalf& alice_half, const SaltHalf& bob_half, PsiDirection direction);

/// The salted hash of each item, in input order: BLAKE3 of the item followed by the salt.
std::vector<SaltedHash> psi_hash_items(std::span<const core::Topic> items, const PsiSalt& salt);

/// The items whose salted hash is in `received`.
std::set<core::Topic> psi_intersect(std::span<const core::Topic> items, const HashSet& received,
                                    const PsiSalt& salt);

using PsiReader = sync::FramedReader<PsiHashMessage>;
using PsiWriter = sync::FramedWriter<PsiHashMessage>;

/// What one side learned.
struct ExchangeResult {
    std::set<core::Topic> common_topics;
    /// What the peer sent in its `Nodes` message, unchecked: the address book checks each entry.
    TransportInfoMap transport_infos;
};

using ExchangeOutcome = platform::Result<ExchangeResult, DiscoverySessionError>;

/// One exchange with one peer, over one stream: built for it and dropped after it. Each role
/// runs straight through and stops at its first failure, after which it sends nothing more.
class PsiHash {
public:
    template <typename T> using Task = platform::runtime::Task<T>;

    /// `my_node_id` selects the local topics, those the address book holds for the own node.
    PsiHash(store::SqliteStore store, core::VerifyingKey my_node_id)
        : store_(std::move(store)), my_node_id_(my_node_id) {}

    /// The connecting side's role. Both halves must outlive the call.
    Task<ExchangeOutcome> alice(PsiWriter& writer, PsiReader& reader);
    /// The accepting side's role.
    Task<ExchangeOutcome> bob(PsiWriter& writer, PsiReader& reader);

    /// Every node of the address book with signed addresses, the own node and the peer included:
    /// the common topics do not narrow it, so that a walk can go on through any node. At most
    /// `max_psi_transport_infos`, those with the lowest node ids, so that the peer reads it.
    Task<platform::Result<TransportInfoMap, DiscoverySessionError>> collect_transport_infos();

private:
    Task<platform::Result<std::vector<core::Topic>, DiscoverySessionError>> local_topics();

    store::SqliteStore store_;
    core::VerifyingKey my_node_id_;
};

/// The next message of the stream; none at its end.
platform::runtime::Task<platform::Result<std::optional<PsiHashMessage>, sync::CborCodecError>>
read_psi_message(PsiReader& reader);

} // namespace corvane::discovery
