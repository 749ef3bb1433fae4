// The discovery exchange over in-memory pipes: its bytes against their definition, both roles
// against each other, and each way a peer can break it.

#include "corvane/core/signing_key.hpp"
#include "corvane/discovery/psi_hash.hpp"
#include "platform/crypto/blake3.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/time.hpp"
#include "support/byte_pipe.hpp"

#include <gtest/gtest.h>

namespace corvane::discovery {
namespace {

using platform::Bytes;
using platform::runtime::Task;
namespace error = discovery_session_error;

// Limits each scripted run, so a role left waiting for a message ends the test instead of hanging
// it.
constexpr auto patience = std::chrono::seconds(30);

// Repeats one byte 32 times, so equal numbers mean equal topics on either side.
core::Topic topic(platform::Byte fill) {
    platform::ByteArray<32> bytes;
    bytes.fill(fill);
    return core::Topic(bytes);
}

Bytes text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// In the parts passed here, braces list byte values, while Bytes(32, 3) in parentheses is 32
// copies of 3. Swapping the two forms changes the message.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes encode(const PsiHashMessage& message) {
    Bytes out;
    platform::cbor::Writer writer(out);
    platform::cbor::write(writer, message);
    return out;
}

/// The salted hash as defined: BLAKE3 of the topic, Alice's half, Bob's half, the domain byte.
SaltedHash defined_hash(const core::Topic& t, const SaltHalf& alice, const SaltHalf& bob,
                        platform::Byte domain) {
    // Alice's half comes first whichever side computes the hash. In the scripts below, domain 0x00
    // marks hashes Alice sends and 0x01 those Bob sends, so one topic hashes differently in each
    // direction.
    Bytes input(t.as_bytes().begin(), t.as_bytes().end());
    input.insert(input.end(), alice.begin(), alice.end());
    input.insert(input.end(), bob.begin(), bob.end());
    input.push_back(domain);
    return platform::crypto::blake3(input);
}

/// One node's store: its own topics, and records of other nodes.
struct Side {
    explicit Side(std::vector<core::Topic> topics = {})
        : key(core::SigningKey::new_random()), store(*store::SqliteStore::open({})) {
        // The insertion sits in its own void function because ASSERT_TRUE returns from its
        // function, which a constructor does not allow. It needs the key and the store, both built
        // by now.
        add_topics(topics);
    }
    core::VerifyingKey id() const { return key.verifying_key(); }

    void add_topics(std::vector<core::Topic> topics) {
        platform::runtime::ActorSpawner loop;
        // block_on finishes the transaction before returning, so the lambda can refer to the local
        // topics.
        ASSERT_TRUE(loop.block_on(store.transaction(
            [&, own = id()](store::Transaction& t) { return t.set_node_topics(own, topics); })));
    }
    void add_record(const addrs::NodeInfo& info) {
        platform::runtime::ActorSpawner loop;
        ASSERT_TRUE(loop.block_on(
            store.transaction([&](store::Transaction& t) { return t.insert_node_info(info); })));
    }

    core::SigningKey key;
    store::SqliteStore store;
};

/// A node's record with addresses it signed itself.
addrs::NodeInfo signed_record(const core::SigningKey& key, std::uint64_t micros) {
    // The endpoint id is made from the same 32 bytes as the node id. The micros argument sets the
    // record's timestamp, with the counter at 0, so a test can make one record newer than another.
    const auto id = key.verifying_key();
    auto endpoint_id = platform::addressing::EndpointId::from_bytes(id.as_bytes());
    platform::addressing::EndpointAddress endpoint{*endpoint_id, {}, {}, {}};
    const addrs::UnsignedTransportInfo info{{micros, 0}, {{endpoint}}};
    return {id, false, {}, addrs::TransportInfo(info.sign(key))};
}

/// Both directions of one stream between Alice and Bob.
struct Stream {
    // In each pipe, first is the sending end and second the receiving end. What Alice writes into
    // to_bob.first Bob reads from to_bob.second, and to_alice runs the other way.
    Stream()
        : to_bob(test_support::make_byte_pipe(1 << 16)),
          to_alice(test_support::make_byte_pipe(1 << 16)), alice_writer(*to_bob.first),
          alice_reader(*to_alice.second), bob_writer(*to_alice.first), bob_reader(*to_bob.second) {}

    // The pipes must stay declared ahead of the writers and readers: members are built in
    // declaration order, and the constructor dereferences the pipes to build the rest.
    std::pair<std::unique_ptr<platform::runtime::SendStream>,
              std::unique_ptr<platform::runtime::RecvStream>>
        to_bob, to_alice;
    PsiWriter alice_writer;
    PsiReader alice_reader;
    PsiWriter bob_writer;
    PsiReader bob_reader;
};

// Turns a task with a result into one without, so it can be spawned, and leaves the result in the
// shared slot. The pointer is taken by value, which keeps the slot alive as long as the coroutine.
Task<void> keep(Task<ExchangeOutcome> task, std::shared_ptr<std::optional<ExchangeOutcome>> out) {
    out->emplace(co_await std::move(task));
}

/// Runs both roles side by side to their ends.
std::pair<ExchangeOutcome, ExchangeOutcome> exchange(Side& alice, Side& bob) {
    platform::runtime::ActorSpawner loop;
    Stream stream;
    PsiHash alice_psi(alice.store, alice.id());
    PsiHash bob_psi(bob.store, bob.id());
    auto bob_outcome = std::make_shared<std::optional<ExchangeOutcome>>();
    auto alice_outcome = loop.block_on(
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        [](PsiHash& a, PsiHash& b, Stream& s,
           std::shared_ptr<std::optional<ExchangeOutcome>> out) -> Task<ExchangeOutcome> {
            // Bob has to be running before Alice is awaited, since she waits for his answer to her
            // first message.
            auto bob_side =
                platform::runtime::TaskHandle::spawn(co_await boost::asio::this_coro::executor,
                                                     keep(b.bob(s.bob_writer, s.bob_reader), out));
            auto outcome = co_await a.alice(s.alice_writer, s.alice_reader);
            // Without this join, Bob's slot could still be empty when it is dereferenced below,
            // and his task could outlive the stream.
            co_await bob_side.join();
            co_return outcome;
        }(alice_psi, bob_psi, stream, bob_outcome));
    return {std::move(alice_outcome), std::move(**bob_outcome)};
}

TEST(PsiHash, EachSideFindsTheTopicsBothHoldAndNoOther) {
    // Topics 1 and 3 are held by both, in a different order on each side; 2 and 9 have one holder
    // each and must not show up.
    Side alice({topic(1), topic(2), topic(3)});
    Side bob({topic(3), topic(1), topic(9)});
    const auto carol = core::SigningKey::new_random();
    // The two stores hold different records, so the checks below can tell that an outcome lists
    // what the other side sent: Alice gets Carol's record and Bob gets Alice's.
    bob.add_record(signed_record(carol, 7));
    alice.add_record(signed_record(alice.key, 5));

    auto [at_alice, at_bob] = exchange(alice, bob);
    ASSERT_TRUE(at_alice) << at_alice.error().message();
    ASSERT_TRUE(at_bob) << at_bob.error().message();
    const std::set<core::Topic> common{topic(1), topic(3)};
    EXPECT_EQ(at_alice->common_topics, common);
    EXPECT_EQ(at_bob->common_topics, common);
    // The payload holds every signed record, whatever topics its node shares.
    EXPECT_EQ(at_alice->transport_infos.size(), 1u);
    EXPECT_TRUE(at_alice->transport_infos.contains(carol.verifying_key()));
    EXPECT_EQ(at_bob->transport_infos.size(), 1u);
    EXPECT_TRUE(at_bob->transport_infos.contains(alice.id()));
}

// An empty topic list does not cut the exchange short: Carol's record still reaches Bob, while
// Alice receives none because Bob's store has no records.
TEST(PsiHash, ANodeWithoutTopicsStillSendsItsListAndBothNodes) {
    Side alice;
    Side bob({topic(4)});
    const auto carol = core::SigningKey::new_random();
    alice.add_record(signed_record(carol, 1));
    auto [at_alice, at_bob] = exchange(alice, bob);
    ASSERT_TRUE(at_alice && at_bob);
    EXPECT_TRUE(at_alice->common_topics.empty());
    EXPECT_TRUE(at_bob->common_topics.empty());
    EXPECT_TRUE(at_bob->transport_infos.contains(carol.verifying_key()));
    EXPECT_TRUE(at_alice->transport_infos.empty());
}

/// A scripted peer: it writes raw bytes to the role under test and reads what the role sends.
struct ScriptedPeer {
    // The role under test gets a framed writer and reader. The peer keeps the bare sending end
    // instead, so it can send bytes that form no valid message.
    ScriptedPeer()
        : to_role(test_support::make_byte_pipe(1 << 16)),
          from_role(test_support::make_byte_pipe(1 << 16)), role_writer(*from_role.first),
          role_reader(*to_role.second), reader(*from_role.second) {}

    // The bytes are taken by value so that they live in the coroutine while the write is
    // suspended. The write result is dropped, as the tests judge the role's outcome.
    Task<void> send(Bytes bytes) {
        (void)co_await platform::runtime::write_all(*to_role.first, bytes);
    }
    Task<std::optional<PsiHashMessage>> receive() {
        // A read error and the end of the stream both become an empty optional, so scripts have
        // one failure to check.
        auto message = co_await reader.next();
        co_return message && *message ? std::optional(**message) : std::nullopt;
    }

    std::pair<std::unique_ptr<platform::runtime::SendStream>,
              std::unique_ptr<platform::runtime::RecvStream>>
        to_role, from_role;
    PsiWriter role_writer;
    PsiReader role_reader;
    PsiReader reader;
};

/// Runs the role and the script side by side; once the role has ended its sending half goes,
/// so that a script still waiting for it ends too. Both are awaited here, and the peer outlives
/// them.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<ExchangeOutcome> side_by_side(Task<ExchangeOutcome> role, Task<void> script,
                                   ScriptedPeer& peer) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto scripted = platform::runtime::TaskHandle::spawn(co_await boost::asio::this_coro::executor,
                                                         std::move(script));
    auto outcome = co_await std::move(role);
    // The role's writer was built on this stream, so it may go only after the role has finished.
    peer.from_role.first.reset();
    // Joining also ensures that whatever the script reports as a failure is written before the
    // caller looks at it.
    co_await scripted.join();
    co_return outcome;
}

ExchangeOutcome run_scripted(bool as_alice, Side& side, ScriptedPeer& peer, Task<void> script) {
    platform::runtime::ActorSpawner loop;
    PsiHash psi(side.store, side.id());
    // The flag names the role under test; the script plays the opposite one.
    auto role = as_alice ? psi.alice(peer.role_writer, peer.role_reader)
                         : psi.bob(peer.role_writer, peer.role_reader);
    auto outcome = loop.block_on(platform::runtime::with_timeout(
        side_by_side(std::move(role), std::move(script), peer), patience));
    // Running out of time is reported as the Stream error, so callers deal with a single outcome
    // type.
    if (!outcome)
        return std::unexpected(error::Stream{});
    return *std::move(outcome);
}

Bytes salt_half_bytes(const SaltHalf& half) {
    // 98 20 opens an array of 32 integers. Values below 24 fit in one byte and larger ones need 18
    // in front: 7 stays 07, but a1 becomes 18 a1.
    Bytes out{0x98, 0x20};
    for (const auto byte : half) {
        if (byte >= 24)
            out.push_back(0x18);
        out.push_back(byte);
    }
    return out;
}

TEST(PsiHashMessage, IsAOneEntryMapOfItsNameToAMapOfItsFields) {
    SaltHalf half;
    half.fill(0xa1);
    // One small value among large ones exercises both integer widths: 2 head bytes, 1 for the 7
    // and 31 times 2 make 65 bytes.
    half[0] = 7;
    const SaltedHash hash{};
    const auto key = core::SigningKey::new_random();
    const auto record = signed_record(key, 3);
    // This refers into the record above, which therefore has to stay alive for the whole test.
    const auto& info = std::get<addrs::AuthenticatedTransportInfo>(*record.transports);
    struct Case {
        PsiHashMessage message;
        Bytes expected_prefix;
    };
    // The head bytes carry lengths: a1 is a map of one entry and 6d a text of 13 bytes, the length
    // of "AliceSaltHalf". The 24 letters of Bob's name no longer fit in the head, hence 78 18.
    // Salt halves are arrays of integers, while hashes are byte strings, 58 20.
    const Case cases[] = {
        {AliceSaltHalf{half}, concat({{0xa1, 0x6d},
                                      text_bytes("AliceSaltHalf"),
                                      {0xa1, 0x6f},
                                      text_bytes("alice_salt_half"),
                                      salt_half_bytes(half)})},
        {BobSaltHalfAndHashedData{half, {hash}}, concat({{0xa1, 0x78, 0x18},
                                                         text_bytes("BobSaltHalfAndHashedData"),
                                                         {0xa2, 0x6d},
                                                         text_bytes("bob_salt_half"),
                                                         salt_half_bytes(half),
                                                         {0x70},
                                                         text_bytes("topics_for_alice"),
                                                         {0x81, 0x58, 0x20},
                                                         Bytes(32, 0)})},
        {AliceHashedData{{}}, concat({{0xa1, 0x6f},
                                      text_bytes("AliceHashedData"),
                                      {0xa1, 0x6e},
                                      text_bytes("topics_for_bob"),
                                      {0x80}})},
        {Nodes{{{key.verifying_key(), info}}}, concat({{0xa1, 0x65},
                                                       text_bytes("Nodes"),
                                                       {0xa1, 0x6f},
                                                       text_bytes("transport_infos"),
                                                       {0xa1, 0x58, 0x20},
                                                       Bytes(key.verifying_key().as_bytes().begin(),
                                                             key.verifying_key().as_bytes().end()),
                                                       {0xa3, 0x69},
                                                       text_bytes("timestamp")})},
    };
    for (const auto& c : cases) {
        const auto bytes = encode(c.message);
        // Stops before the iterator below could run past the end of a message that came out too
        // short.
        ASSERT_GE(bytes.size(), c.expected_prefix.size());
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.expected_prefix.size()), c.expected_prefix)
            << platform::to_hex(bytes);
        // The expected bytes for Nodes stop inside the record, so reading the message back is what
        // covers the remainder.
        platform::cbor::Reader reader(bytes);
        auto decoded = platform::cbor::read<PsiHashMessage>(reader);
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_EQ(*decoded, c.message);
    }
}

TEST(PsiHashMessage, ReadsTheGenericFormsAndKeepsTheLaterOfTwoEntriesForANode) {
    SaltHalf half;
    half.fill(3);
    // Here the name is a byte string, 4d, and the fields are an array matched by position. The
    // half is a byte string as well, and the second element, 01, is ignored.
    const Bytes as_bytes = concat({{0xa1, 0x4d},
                                   text_bytes("AliceSaltHalf"),
                                   {0x82},
                                   {0x58, 0x20},
                                   Bytes(half.begin(), half.end()),
                                   {0x01}});
    // c0 is a tag in front of the outer map. The unknown field "pad" with a null value is skipped,
    // and 9f to ff is an array without a stated length whose entries of 3 are each a whole
    // integer.
    const Bytes extra_key = concat({{0xc0, 0xa1, 0x6d},
                                    text_bytes("AliceSaltHalf"),
                                    {0xa2, 0x63},
                                    text_bytes("pad"),
                                    {0xf6, 0x6f},
                                    text_bytes("alice_salt_half"),
                                    {0x9f},
                                    Bytes(32, 3),
                                    {0xff}});
    for (const auto& bytes : {as_bytes, extra_key}) {
        platform::cbor::Reader reader(bytes);
        auto decoded = platform::cbor::read<PsiHashMessage>(reader);
        ASSERT_TRUE(decoded) << decoded.error().message() << " in " << platform::to_hex(bytes);
        EXPECT_EQ(*decoded, PsiHashMessage(AliceSaltHalf{half}));
    }

    const auto key = core::SigningKey::new_random();
    const auto older =
        std::get<addrs::AuthenticatedTransportInfo>(*signed_record(key, 1).transports);
    const auto newer =
        std::get<addrs::AuthenticatedTransportInfo>(*signed_record(key, 2).transports);
    // Built by hand because the decoded map holds one entry per node and could not express the
    // same key twice; a2 announces both entries.
    Bytes twice = concat(
        {{0xa1, 0x65}, text_bytes("Nodes"), {0xa1, 0x6f}, text_bytes("transport_infos"), {0xa2}});
    // The entry written second also has the higher timestamp, 2 against 1, and is the one expected
    // to remain.
    for (const auto* info : {&older, &newer}) {
        Bytes entry;
        platform::cbor::Writer writer(entry);
        writer.write_bytes(key.verifying_key().as_bytes());
        platform::cbor::write(writer, *info);
        twice.insert(twice.end(), entry.begin(), entry.end());
    }
    platform::cbor::Reader reader(twice);
    auto decoded = platform::cbor::read<PsiHashMessage>(reader);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(std::get<Nodes>(*decoded).transport_infos.at(key.verifying_key()), newer);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> script_alice(ScriptedPeer& peer, SaltHalf alice_half, Side& bob,
                        std::shared_ptr<std::string> failure) {
    // Plays Alice's side in the order Bob expects: her half, his half with his hashes, her hashes,
    // his nodes, her nodes.
    co_await peer.send(encode(AliceSaltHalf{alice_half}));
    auto answer = co_await peer.receive();
    // Failures go into a shared string because the ASSERT macros use a plain return, which a
    // coroutine may not contain.
    if (!answer || !std::holds_alternative<BobSaltHalfAndHashedData>(*answer)) {
        *failure = "no salt half from Bob";
        co_return;
    }
    // The reference stays valid across the awaits below, because the answer lives in the coroutine
    // itself.
    const auto& bob_message = std::get<BobSaltHalfAndHashedData>(*answer);
    HashSet expected;
    for (const auto& t : {topic(1), topic(2)})
        expected.insert(defined_hash(t, alice_half, bob_message.bob_salt_half, 0x01));
    // A mismatch is noted without leaving, so the exchange still runs to its end and Bob's outcome
    // can be checked too.
    if (bob_message.topics_for_alice != expected)
        *failure = "Bob's hashes are not those of his topics under domain 1";
    // Only topic 2 can match. Bob does not hold 7, and he does hold 1, but its hash carries the
    // wrong domain byte.
    const HashSet mine{defined_hash(topic(2), alice_half, bob_message.bob_salt_half, 0x00),
                       defined_hash(topic(7), alice_half, bob_message.bob_salt_half, 0x00),
                       // Under the other direction's byte it matches nothing.
                       defined_hash(topic(1), alice_half, bob_message.bob_salt_half, 0x01)};
    co_await peer.send(encode(AliceHashedData{mine}));
    auto nodes = co_await peer.receive();
    if (!nodes || !std::holds_alternative<Nodes>(*nodes))
        *failure = "no nodes from Bob";
    // The record describes Bob himself; the test expects it in his outcome like any other.
    co_await peer.send(encode(Nodes{{{bob.id(), std::get<addrs::AuthenticatedTransportInfo>(
                                                    *signed_record(bob.key, 9).transports)}}}));
}

TEST(PsiHash, BobSaltsWithBothHalvesAndTheDomainOfEachDirection) {
    Side bob({topic(1), topic(2)});
    ScriptedPeer alice;
    SaltHalf alice_half;
    alice_half.fill(0xa1);
    auto failure = std::make_shared<std::string>();
    auto outcome = run_scripted(false, bob, alice, script_alice(alice, alice_half, bob, failure));
    EXPECT_EQ(*failure, "");
    ASSERT_TRUE(outcome) << outcome.error().message();
    // Topic 1 would appear here if Bob compared Alice's hashes without regard to direction.
    EXPECT_EQ(outcome->common_topics, std::set<core::Topic>{topic(2)});
    EXPECT_TRUE(outcome->transport_infos.contains(bob.id()));
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> script_bob(ScriptedPeer& peer, std::shared_ptr<std::vector<SaltHalf>> halves,
                      std::shared_ptr<std::string> failure) {
    auto opening = co_await peer.receive();
    if (!opening || !std::holds_alternative<AliceSaltHalf>(*opening)) {
        *failure = "no salt half from Alice";
        co_return;
    }
    const auto alice_half = std::get<AliceSaltHalf>(*opening).alice_salt_half;
    // Kept outside the script so that the test can compare the halves of two runs.
    halves->push_back(alice_half);
    SaltHalf bob_half;
    bob_half.fill(0xb0);
    co_await peer.send(
        encode(BobSaltHalfAndHashedData{bob_half,
                                        {defined_hash(topic(5), alice_half, bob_half, 0x01),
                                         defined_hash(topic(6), alice_half, bob_half, 0x00)}}));
    auto hashed = co_await peer.receive();
    if (!hashed || !std::holds_alternative<AliceHashedData>(*hashed)) {
        *failure = "no hashes from Alice";
        co_return;
    }
    // Alice sends hashes of all her topics, not just the one found in common, so both are
    // expected.
    HashSet expected;
    for (const auto& t : {topic(5), topic(6)})
        expected.insert(defined_hash(t, alice_half, bob_half, 0x00));
    if (std::get<AliceHashedData>(*hashed).topics_for_bob != expected)
        *failure = "Alice's hashes are not those of her topics under domain 0";
    // An empty node list is a valid message, and Alice must still send hers after it.
    co_await peer.send(encode(Nodes{}));
    auto nodes = co_await peer.receive();
    if (!nodes || !std::holds_alternative<Nodes>(*nodes))
        *failure = "no nodes from Alice";
}

TEST(PsiHash, AliceDrawsAFreshHalfEveryExchange) {
    // The same node serves both runs, so a different half cannot come from a different key or
    // store. The peer is made anew each time, because its pipes belong to one exchange.
    Side alice({topic(5), topic(6)});
    auto halves = std::make_shared<std::vector<SaltHalf>>();
    for (int run = 0; run < 2; ++run) {
        ScriptedPeer bob;
        auto failure = std::make_shared<std::string>();
        auto outcome = run_scripted(true, alice, bob, script_bob(bob, halves, failure));
        EXPECT_EQ(*failure, "");
        ASSERT_TRUE(outcome) << outcome.error().message();
        // Bob hashed topic 6 under Alice's direction byte: only topic 5 is common.
        EXPECT_EQ(outcome->common_topics, std::set<core::Topic>{topic(5)});
    }
    ASSERT_EQ(halves->size(), 2u);
    EXPECT_NE((*halves)[0], (*halves)[1]);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<void> send_and_close(ScriptedPeer& peer, Bytes bytes) {
    co_await peer.send(std::move(bytes));
    // Closing lets a role that wants more than was sent see the end of the stream instead of
    // waiting.
    peer.to_role.first.reset();
}

Bytes nodes_with(std::size_t count) {
    const auto key = core::SigningKey::new_random();
    const auto info =
        std::get<addrs::AuthenticatedTransportInfo>(*signed_record(key, 1).transports);
    Bytes out = concat(
        {{0xa1, 0x65}, text_bytes("Nodes"), {0xa1, 0x6f}, text_bytes("transport_infos"), {0xb9}});
    // b9 takes the entry count in two bytes, high byte first: 300 becomes 01 2c. The count
    // therefore has to stay below 65,536.
    out.push_back(static_cast<platform::Byte>(count >> 8));
    out.push_back(static_cast<platform::Byte>(count));
    platform::cbor::Writer writer(out);
    for (std::size_t i = 0; i < count; ++i) {
        // Every entry needs its own key, as equal keys would merge into one on reading. The record
        // is the same throughout and signed by yet another key.
        writer.write_bytes(core::SigningKey::new_random().verifying_key().as_bytes());
        platform::cbor::write(writer, info);
    }
    return out;
}

Bytes hashes_with(std::size_t count) {
    Bytes out = concat({{0xa1, 0x6f},
                        text_bytes("AliceHashedData"),
                        {0xa1, 0x6e},
                        text_bytes("topics_for_bob"),
                        {0x99}});
    // 99 is the array head with a two-byte count, written high byte first as in nodes_with.
    out.push_back(static_cast<platform::Byte>(count >> 8));
    out.push_back(static_cast<platform::Byte>(count));
    for (std::size_t i = 0; i < count; ++i) {
        out.insert(out.end(), {0x58, 0x20});
        // The fill wraps after 256 entries, so entries 0 and 256 are the same hash and a set of
        // them is smaller than the count.
        out.insert(out.end(), 32, static_cast<platform::Byte>(i));
    }
    return out;
}

TEST(PsiHash, EndsWithTheErrorOfEachWayAPeerBreaksTheExchange) {
    SaltHalf half{};
    const auto opening = encode(AliceSaltHalf{half});
    const auto bob_answer = encode(BobSaltHalfAndHashedData{half, {}});
    auto long_hash = bob_answer;
    // This works because the hash list is the last field and its empty form is the single byte 80.
    // In its place goes a list of one byte string of 33 bytes, 58 21.
    long_hash.pop_back(); // the empty list
    long_hash.insert(long_hash.end(), {0x81, 0x58, 0x21});
    long_hash.insert(long_hash.end(), 33, 0);
    // 98 1f announces 31 entries and exactly 31 follow, so the array is well formed and only its
    // length is wrong for a half.
    auto short_half = concat({{0xa1, 0x6d},
                              text_bytes("AliceSaltHalf"),
                              {0xa1, 0x6f},
                              text_bytes("alice_salt_half"),
                              {0x98, 0x1f},
                              Bytes(31, 1)});
    // The unknown field announces 0x00500000, or 5,242,880, bytes, and none of them follow.
    auto oversized = concat({{0xa1, 0x6d},
                             text_bytes("AliceSaltHalf"),
                             {0xa2, 0x63},
                             text_bytes("pad"),
                             {0x5a, 0x00, 0x50, 0x00, 0x00}});
    struct Case {
        const char* what;
        bool as_alice;
        Bytes sent;
        std::string_view expected;
    };
    // A readable message at the wrong step gives UnexpectedMessage; bytes that yield no message
    // give Stream. Cutting the opening at 20 bytes leaves 15 for the outer map and name, 2 heads,
    // and 3 letters of the field name. The bound cases begin with a valid message, so the role
    // gets as far as the list in question.
    const Case cases[] = {
        {"nodes before the salt half", false, encode(Nodes{}), "UnexpectedMessage"},
        {"hashes before the salt half", false, encode(AliceHashedData{}), "UnexpectedMessage"},
        {"a second salt half", false, concat({opening, opening}), "UnexpectedMessage"},
        {"nodes in place of Bob's half", true, encode(Nodes{}), "UnexpectedMessage"},
        {"a close inside a message", false, Bytes(opening.begin(), opening.begin() + 20), "Stream"},
        {"a close before any message", false, {}, "Stream"},
        {"a salt half of 31 entries", false, short_half, "Stream"},
        {"a hash of 33 bytes", true, long_hash, "Stream"},
        {"more hashes than the bound", false, concat({opening, hashes_with(max_psi_hashes + 1)}),
         "Stream"},
        {"more transport infos than the bound", true,
         concat({bob_answer, nodes_with(max_psi_transport_infos + 1)}), "Stream"},
        {"a message past the size bound", false, oversized, "Stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new node and new pipes, so nothing left unread by one can reach the
        // next.
        Side side({topic(1)});
        ScriptedPeer peer;
        auto outcome = run_scripted(c.as_alice, side, peer, send_and_close(peer, c.sent));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().name(), c.expected);
    }
}

// Counterpart of the case with one transport info too many: a list exactly at the bound must be
// read in full. The peer sends everything up front and closes, so Alice finds the node list
// already on its way.
TEST(PsiHash, TheBoundsLeaveRoomForWhatANodeSends) {
    Side side({topic(1)});
    ScriptedPeer peer;
    auto outcome =
        run_scripted(true, side, peer,
                     send_and_close(peer, concat({encode(BobSaltHalfAndHashedData{SaltHalf{}, {}}),
                                                  nodes_with(max_psi_transport_infos)})));
    ASSERT_TRUE(outcome) << outcome.error().message();
    // The sizes can only agree because nodes_with gives each entry a different key.
    EXPECT_EQ(outcome->transport_infos.size(), max_psi_transport_infos);
}

} // namespace
} // namespace corvane::discovery
