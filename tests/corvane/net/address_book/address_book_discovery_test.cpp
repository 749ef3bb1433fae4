/*
 * Runs the lookup that answers endpoint queries from the address book, and the publishing of the
 * node's own addresses into it. A test stores a record, opens a lookup stream and reads its next
 * item as text, or publishes a list and reads the stored record back. The tasks run on the
 * fixture's loop, against an actor with a store of its own. Timestamps are chosen by hand, because
 * they decide which record counts as newer.
 */
#include "corvane/net/address_book/address_book_discovery.hpp"
#include "platform/runtime/loop.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

using platform::runtime::Task;

// Fixed seeds give the same three distinct keys in each run.
const auto own_key = core::SigningKey::from_seed({1});
const auto peer_key = core::SigningKey::from_seed({2});
const auto stranger_key = core::SigningKey::from_seed({3});

// The host is the same throughout, so the port tells which address an answer came from.
platform::addressing::EndpointAddress endpoint_with_port(const core::SigningKey& key,
                                                         std::uint16_t port) {
    return {endpoint_id_of(key.verifying_key()),
            {},
            {{boost::asio::ip::make_address("127.0.0.1"), port}},
            {}};
}

class AddressBookDiscoveryTest : public testing::Test {
protected:
    // Members are initialised in the order of their declaration: the loop has to exist before the
    // actor is spawned on it, the actor before the book, and the book before the discovery. The
    // discovery also gets the key with which it signs the node's own addresses.
    AddressBookDiscoveryTest()
        : actor(*loop.block_on(platform::runtime::spawn<AddressBookActor>(
              loop, platform::runtime::Parent::none(), *store::SqliteStore::open({})))),
          book(actor), discovery(book, own_key) {}

    template <typename T> T run(Task<T> task) { return loop.block_on(std::move(task)); }

    // Checks that the call succeeded, not the flag it returns, so a test may replace a record it
    // has stored before.
    void insert(addrs::NodeInfo info) { ASSERT_TRUE(run(book.insert_node_info(std::move(info)))); }

    /// The record of `key` with its addresses signed at `micros`.
    addrs::NodeInfo record(const core::SigningKey& key,
                           std::vector<addrs::TransportAddress> addresses,
                           std::uint64_t micros = 1) {
        auto info = addrs::NodeInfo::new_node(key.verifying_key());
        // Signed with the given key, with counter 0 beside `micros`.
        info.transports = addrs::UnsignedTransportInfo{{micros, 0}, std::move(addresses)}.sign(key);
        return info;
    }

    // Three outcomes in one string: the stream ended, an error, or the source's name with the
    // first address.
    std::string next_text(platform::quic::LookupStream& stream) {
        auto item = run(stream.next());
        if (!item)
            return "ended";
        if (!*item)
            return item->error().message();
        return (*item)->provenance + " " + (*item)->address.ip_addresses.begin()->to_string();
    }

    platform::runtime::ActorSpawner loop;
    platform::runtime::ActorRef<AddressBookActor> actor;
    AddressBook book;
    AddressBookDiscovery discovery;
};

TEST_F(AddressBookDiscoveryTest, ResolveFollowsTheRecordAndAnswersWithItsFirstAddress) {
    // The stream is opened while the book knows nothing of the peer, so its answer has to come
    // from a later change of the record.
    auto stream = discovery.resolve(endpoint_id_of(peer_key.verifying_key()));
    insert(addrs::NodeInfo::new_node(peer_key.verifying_key())); // known, but no address yet
    insert(
        record(peer_key, {{endpoint_with_port(peer_key, 1)}, {endpoint_with_port(peer_key, 2)}}));
    // The record holds ports 1 and 2; the first in the list is the answer.
    EXPECT_EQ(next_text(*stream), "address_book 127.0.0.1:1");
}

TEST_F(AddressBookDiscoveryTest, StaleMeansTheLastAttemptFailed) {
    struct Case {
        std::optional<std::uint64_t> failed_at;
        std::optional<std::uint64_t> succeeded_at;
        bool bootstrap;
        std::string answer;
    };
    // A failure at 5 is stale after a success at 4, or with no success at all. At 5 and 5 the
    // failure is not the later one, so the node is answered. The last row repeats the first with
    // the bootstrap flag, which exempts it.
    const Case cases[] = {
        {5, 4, false, "address_book lookup: node is marked as stale"},
        {5, std::nullopt, false, "address_book lookup: node is marked as stale"},
        {5, 5, false, "address_book 127.0.0.1:1"},
        {5, 4, true, "address_book 127.0.0.1:1"},
    };
    for (const auto& c : cases) {
        auto info = record(peer_key, {{endpoint_with_port(peer_key, 1)}});
        info.bootstrap = c.bootstrap;
        // Both counters are 1 in each row, so the times and the flag alone decide.
        info.metrics = {1, 1, c.failed_at, c.succeeded_at};
        // Replaces the row before it, since it is the same peer; the lookup is opened afterwards
        // and starts from this record.
        insert(info);
        auto stream = discovery.resolve(endpoint_id_of(peer_key.verifying_key()));
        EXPECT_EQ(next_text(*stream), c.answer);
    }
}

TEST_F(AddressBookDiscoveryTest, AnAddressOfAnotherEndpointNeverAnswers) {
    auto stream = discovery.resolve(endpoint_id_of(peer_key.verifying_key()));
    // insert() requires the book to take this record, so it is the lookup that has to pass over
    // the stranger's address and wait for the peer's own.
    insert(record(peer_key, {{endpoint_with_port(stranger_key, 9)}}, 1));
    insert(record(peer_key, {{endpoint_with_port(peer_key, 3)}}, 2));
    EXPECT_EQ(next_text(*stream), "address_book 127.0.0.1:3");
}

TEST_F(AddressBookDiscoveryTest, PublishSignsNewAddressesOnceAndAlwaysNewer) {
    const auto own = own_key.verifying_key();
    // A stored stamp far ahead of the clock, as after the clock stepped back.
    const std::uint64_t ahead = core::Timestamp::now().micros + 3'600'000'000;
    insert(record(own_key, {}, ahead));
    platform::quic::OwnAddresses addresses{
        {}, {{boost::asio::ip::make_address("127.0.0.1"), 7}}, {}};
    run(discovery.publish(addresses));
    auto stored = *run(book.node_info(own));
    ASSERT_TRUE(stored && stored->transports);
    const auto first = stored->transports->timestamp();
    // The clock is an hour behind the stored stamp, so the time part stays and the counter goes
    // from 0 to 1. Taking the clock's value would make the new list older than the stored one.
    EXPECT_EQ(first, (core::HybridTimestamp{ahead, 1}));
    EXPECT_EQ(stored->transports->addresses(),
              (std::vector<addrs::TransportAddress>{{endpoint_with_port(own_key, 7)}}));
    EXPECT_TRUE(stored->transports->verify(own));

    run(discovery.publish(addresses)); // the same list: nothing stored
    EXPECT_EQ((*run(book.node_info(own)))->transports->timestamp(), first);
    run(discovery.publish({})); // no addresses: an empty signed list
    const auto emptied = *run(book.node_info(own));
    EXPECT_TRUE(emptied->transports->addresses().empty());
    // Withdrawing the addresses needs a newer stamp as well, or the old list would win over the
    // empty one.
    EXPECT_GT(emptied->transports->timestamp(), first);
}

} // namespace
} // namespace corvane::net
