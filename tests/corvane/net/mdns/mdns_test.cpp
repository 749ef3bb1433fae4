/*
 * Checks how a node's signed addresses travel in a local-network announcement. The announcement
 * tests turn a signature, timestamp and relay into one text and rebuild the signed information
 * from it, with no network involved. The discovery test needs a network namespace: it writes the
 * addresses into one node's address book and waits on the other node's book. One fixed key signs
 * throughout, so expected values can be made afresh where they are compared.
 */
#include "corvane/net/address_book/address_book_discovery.hpp"
#include "corvane/net/mdns/mdns_actor.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

using platform::runtime::Task;

// The discovery test calls signed_addresses twice and compares the results, so equal input has to
// give an equal signature; a random key here would also have to be shared by both helpers.
const auto announcer_key = core::SigningKey::from_seed({1});

/// The announcer's signed addresses: one loopback address and a relay.
addrs::AuthenticatedTransportInfo signed_addresses(std::string relay = "https://relay.example/") {
    // The socket address and the default relay must match those in announcement_of, since the
    // rebuilt information is compared with this one as a whole.
    platform::addressing::EndpointAddress endpoint{
        endpoint_id_of(announcer_key.verifying_key()),
        {std::move(relay)},
        {{boost::asio::ip::make_address("127.0.0.1"), 4433}},
        {}};
    // The timestamp's two parts appear in the user data as "1000/3".
    return addrs::UnsignedTransportInfo{{1000, 3}, {{endpoint}}}.sign(announcer_key);
}

platform::dnssd::Announcement announcement_of(std::optional<std::string> user_data,
                                              std::string relay = "https://relay.example/") {
    return {{announcer_key.verifying_key().as_bytes()},
            {{{boost::asio::ip::make_address("127.0.0.1"), 4433}},
             std::move(relay),
             std::move(user_data)}};
}

TEST(MdnsAnnouncement, RebuildsTheSignedInformationOrNothing) {
    const auto info = signed_addresses();
    const auto user_data = mdns_user_data(info.signature, info.timestamp, "https://relay.example/");
    EXPECT_EQ(user_data, info.signature.to_hex() + "|1000/3|https://relay.example/");
    const auto rebuilt = rebuild_transport_info(announcement_of(user_data));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(*rebuilt, info);
    EXPECT_TRUE(rebuilt->unsigned_info().verify(rebuilt->signature, announcer_key.verifying_key()));

    // Each text spoils one thing, such as a missing relay, a counter that is no number, a third
    // timestamp part, a signature that is not valid hex of full length, a fourth field or an
    // unusable relay.
    const std::string signature = info.signature.to_hex();
    for (const std::string& bad :
         {std::string(), signature, signature + "|1000", signature + "|1000/x",
          signature + "|1/2/3", std::string("abc|1000/3"), signature + "|1000/3|a|b",
          signature + "|1000/3|not a url"}) {
        EXPECT_FALSE(rebuild_transport_info(announcement_of(bad))) << bad;
    }
    EXPECT_FALSE(rebuild_transport_info(announcement_of(std::nullopt)));
}

TEST(MdnsAnnouncement, KeepsTheRelayAsTheNodeSignedIt) {
    // A rebuild that added the final slash would describe another relay than the signed one, and
    // the signature would no longer verify.
    const std::string relay = "https://relay.example"; // a URL, though not in its normal form
    const auto info = signed_addresses(relay);
    const auto rebuilt = rebuild_transport_info(
        announcement_of(mdns_user_data(info.signature, info.timestamp, relay), relay));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(*rebuilt, info);
    EXPECT_TRUE(rebuilt->unsigned_info().verify(rebuilt->signature, announcer_key.verifying_key()));
}

/// A node with its own address book and local-network discovery.
struct Node {
    explicit Node(const core::SigningKey& node_key, bool passive = false)
        : key(node_key),
          book(*loop.block_on(platform::runtime::spawn<AddressBookActor>(
              loop, platform::runtime::Parent::none(), *store::SqliteStore::open({})))),
          mdns(*loop.block_on(platform::runtime::spawn<MdnsActor>(
              loop, platform::runtime::Parent::none(),
              MdnsSettings{book, passive, key.verifying_key()}))) {}

    // Members are initialised in this order: both actors are spawned on the loop, and the mDNS
    // actor's settings take the key and the book.
    platform::runtime::ActorSpawner loop;
    core::SigningKey key;
    AddressBook book;
    platform::runtime::ActorRef<MdnsActor> mdns;
};

/// The first record of `node_id` in `book` that holds signed addresses.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::optional<addrs::NodeInfo>> learned(AddressBook& book, const core::VerifyingKey& node_id) {
    auto subscription = co_await book.watch_node_info(node_id, false);
    if (!subscription)
        co_return std::nullopt;
    // Updates without transports are passed over. The loop has no limit of its own, so the caller
    // wraps it in a time-out.
    for (;;) {
        auto update = co_await subscription->receive();
        if (!update)
            co_return std::nullopt;
        if (update->value && update->value->transports)
            co_return update->value;
    }
}

TEST(MdnsDiscovery, AListenerStoresTheAnnouncersSignedAddresses) {
    using namespace test_support;
    if (!inside_namespace_with_loopback())
        return;
    Node announcer(announcer_key);
    Node listener(core::SigningKey::from_seed({2}));
    // The test writes to the announcer's book alone, so a record in the listener's book must have
    // come through discovery.
    ASSERT_TRUE(announcer.loop.block_on(
        announcer.book.insert_transport_info(announcer_key.verifying_key(), signed_addresses())));
    const auto record = listener.loop.block_on(platform::runtime::with_timeout(
        learned(listener.book, announcer_key.verifying_key()), std::chrono::seconds(30)));
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->transports, addrs::TransportInfo(signed_addresses()));
}

} // namespace
} // namespace corvane::net
