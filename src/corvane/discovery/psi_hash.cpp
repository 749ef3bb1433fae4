/*
 * Runs both roles of the exchange as coroutines over one framed stream. Once both salt halves are
 * known, each role derives two salts that differ only in their last byte, hashes its own topics
 * under one for the peer and under the other to match what the peer sent, then swaps address
 * entries. The sends and expects of `alice` and `bob` mirror each other, so a step moved in one
 * has to move in the other.
 */
#include "corvane/discovery/psi_hash.hpp"

#include "platform/crypto/blake3.hpp"
#include "platform/crypto/secure_random.hpp"

#include <algorithm>

namespace corvane::discovery {
namespace {

using platform::Result;
using platform::runtime::Task;
namespace error = discovery_session_error;

// A half reused in a later exchange would weaken the tie between a list of hashes and its own
// exchange.
SaltHalf fresh_salt_half() {
    SaltHalf half;
    platform::crypto::secure_random_fill(half);
    return half;
}

HashSet hash_set(std::span<const core::Topic> topics, const PsiSalt& salt) {
    // Passing through a set sorts the hashes by value, so their order on the wire says nothing
    // about the order of the local topics.
    const auto hashes = psi_hash_items(topics, salt);
    return {hashes.begin(), hashes.end()};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<Result<void, DiscoverySessionError>> send(PsiWriter& writer, PsiHashMessage message) {
    // The writer's own error is dropped here; whatever went wrong, the role reports `Sink`.
    if (!co_await writer.send(message))
        co_return std::unexpected(error::Sink{});
    co_return Result<void, DiscoverySessionError>{};
}

/// The next message, which must be an `M`.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
template <typename M> Task<Result<M, DiscoverySessionError>> expect(PsiReader& reader) {
    // Two layers come back: a failed read, and an empty optional at the end of the stream. Both
    // become `Stream`.
    auto message = co_await read_psi_message(reader);
    if (!message || !*message)
        co_return std::unexpected(error::Stream{});
    // A well-formed message of another kind is told apart from a broken stream and ends the role
    // with `UnexpectedMessage`.
    auto* expected = std::get_if<M>(&**message);
    if (!expected)
        co_return std::unexpected(error::UnexpectedMessage{});
    co_return std::move(*expected);
}

} // namespace

PsiSalt psi_salt(const SaltHalf& alice_half, const SaltHalf& bob_half, PsiDirection direction) {
    // Bytes 0 to 31 are Alice's half, 32 to 63 Bob's, and byte 64 the direction. Both sides must
    // pass the halves in this order, whichever one is their own, or equal topics would hash
    // differently.
    PsiSalt salt;
    std::ranges::copy(alice_half, salt.begin());
    std::ranges::copy(bob_half, salt.begin() + alice_half.size());
    salt.back() = static_cast<platform::Byte>(direction);
    return salt;
}

std::vector<SaltedHash> psi_hash_items(std::span<const core::Topic> items, const PsiSalt& salt) {
    std::vector<SaltedHash> hashes;
    hashes.reserve(items.size());
    platform::ByteArray<core::Topic::size + std::tuple_size_v<PsiSalt>> input;
    // The salt is the same for the whole list, so it is placed once behind the topic; the loop
    // overwrites only the front of the buffer.
    std::ranges::copy(salt, input.begin() + core::Topic::size);
    for (const auto& item : items) {
        std::ranges::copy(item.as_bytes(), input.begin());
        hashes.push_back(platform::crypto::blake3(input));
    }
    return hashes;
}

std::set<core::Topic> psi_intersect(std::span<const core::Topic> items, const HashSet& received,
                                    const PsiSalt& salt) {
    // Relies on `psi_hash_items` keeping input order: `hashes[i]` belongs to `items[i]`. The
    // result holds only own items, so a received hash that matches none is ignored.
    const auto hashes = psi_hash_items(items, salt);
    std::set<core::Topic> common;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (received.contains(hashes[i]))
            common.insert(items[i]);
    }
    return common;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<ExchangeOutcome> PsiHash::alice(PsiWriter& writer, PsiReader& reader) {
    const auto alice_half = fresh_salt_half();
    if (auto sent = co_await send(writer, AliceSaltHalf{alice_half}); !sent)
        co_return std::unexpected(sent.error());
    auto answer = co_await expect<BobSaltHalfAndHashedData>(reader);
    if (!answer)
        co_return std::unexpected(answer.error());
    // The store is read only after Bob has answered, so a silent peer costs no query.
    auto topics = co_await local_topics();
    if (!topics)
        co_return std::unexpected(topics.error());
    const auto for_bob = psi_salt(alice_half, answer->bob_salt_half, PsiDirection::ForBob);
    const auto for_alice = psi_salt(alice_half, answer->bob_salt_half, PsiDirection::ForAlice);
    // Bob hashed his list under the `ForAlice` salt, so the own topics are hashed under it again
    // to compare; with `for_bob` here nothing would match.
    auto common = psi_intersect(*topics, answer->topics_for_alice, for_alice);
    if (auto sent = co_await send(writer, AliceHashedData{hash_set(*topics, for_bob)}); !sent)
        co_return std::unexpected(sent.error());
    // Alice reads Bob's nodes before sending hers. If both sides sent these large messages at
    // once, each could wait for the other to read.
    auto nodes = co_await expect<Nodes>(reader);
    if (!nodes)
        co_return std::unexpected(nodes.error());
    auto own = co_await collect_transport_infos();
    if (!own)
        co_return std::unexpected(own.error());
    if (auto sent = co_await send(writer, Nodes{*std::move(own)}); !sent)
        co_return std::unexpected(sent.error());
    // The result exists only after the last send, so a failure there also discards the common
    // topics already found.
    co_return ExchangeResult{std::move(common), std::move(nodes->transport_infos)};
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<ExchangeOutcome> PsiHash::bob(PsiWriter& writer, PsiReader& reader) {
    auto opening = co_await expect<AliceSaltHalf>(reader);
    if (!opening)
        co_return std::unexpected(opening.error());
    const auto bob_half = fresh_salt_half();
    // The same two salts Alice derives: her half stays first even though Bob's is the local one
    // here.
    const auto for_bob = psi_salt(opening->alice_salt_half, bob_half, PsiDirection::ForBob);
    const auto for_alice = psi_salt(opening->alice_salt_half, bob_half, PsiDirection::ForAlice);
    auto topics = co_await local_topics();
    if (!topics)
        co_return std::unexpected(topics.error());
    if (auto sent =
            co_await send(writer, BobSaltHalfAndHashedData{bob_half, hash_set(*topics, for_alice)});
        !sent)
        co_return std::unexpected(sent.error());
    auto hashed = co_await expect<AliceHashedData>(reader);
    if (!hashed)
        co_return std::unexpected(hashed.error());
    // The same truncated topic list that was sent is matched against Alice's hashes, this time
    // under the `ForBob` salt.
    auto common = psi_intersect(*topics, hashed->topics_for_bob, for_bob);
    auto own = co_await collect_transport_infos();
    if (!own)
        co_return std::unexpected(own.error());
    if (auto sent = co_await send(writer, Nodes{*std::move(own)}); !sent)
        co_return std::unexpected(sent.error());
    auto nodes = co_await expect<Nodes>(reader);
    if (!nodes)
        co_return std::unexpected(nodes.error());
    co_return ExchangeResult{std::move(common), std::move(nodes->transport_infos)};
}

Task<Result<TransportInfoMap, DiscoverySessionError>> PsiHash::collect_transport_infos() {
    auto records = co_await store_.on_pool(
        [](store::StoreConnection& connection) { return connection.select_all_node_infos(); });
    if (!records)
        co_return std::unexpected(error::Store{records.error()});
    TransportInfoMap infos;
    for (auto& record : *records) {
        // Nodes known without addresses, and those whose addresses are not of the signed kind, are
        // left out.
        if (!record.transports)
            continue;
        if (auto* signed_info = std::get_if<addrs::AuthenticatedTransportInfo>(&*record.transports))
            infos.insert_or_assign(record.node_id, std::move(*signed_info));
    }
    // The map is ordered by node id, so erasing from the end drops the highest ids: 4098 entries
    // lose the last two. The peer's reader would reject the whole message at entry 4097.
    while (infos.size() > max_psi_transport_infos)
        infos.erase(std::prev(infos.end()));
    co_return infos;
}

Task<Result<std::vector<core::Topic>, DiscoverySessionError>> PsiHash::local_topics() {
    // The id is copied into the lambda, so the query on the pool does not reach back into this
    // object.
    auto topics = co_await store_.on_pool([node_id = my_node_id_](store::StoreConnection& c) {
        return c.select_node_topics(node_id);
    });
    if (!topics)
        co_return std::unexpected(error::Subscription{topics.error()});
    // The peer reads no more hashes than this; a node following more shares only these.
    std::vector<core::Topic> list(topics->begin(), topics->end());
    // With 5000 topics the last 904 go. Both roles send and intersect this same shortened list.
    if (list.size() > max_psi_hashes)
        list.erase(list.begin() + max_psi_hashes, list.end());
    co_return list;
}

platform::runtime::Task<platform::Result<std::optional<PsiHashMessage>, sync::CborCodecError>>
read_psi_message(PsiReader& reader) {
    return reader.next();
}

} // namespace corvane::discovery
