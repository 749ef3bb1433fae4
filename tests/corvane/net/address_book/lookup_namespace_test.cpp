// Two nodes in two network namespaces: the dialer knows the listener only by its id and by the
// signed addresses the listener published into its own address book, carried across as bytes.
// The connection layer finds the address through the dialer's address book.

#include "corvane/net/address_book/address_book_discovery.hpp"
#include "platform/base/hex.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/quic/other_side.hpp"
#include "platform/quic/quic_fixture.hpp"
#include "platform/runtime/loop.hpp"
#include "support/published_transports.hpp"
#include "support/test_namespace.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sstream>

namespace corvane::net {
namespace {

using namespace platform::quic::testing;
using platform::runtime::Task;
using test_support::inside_test_namespace;
using test_support::run_current_test_in_namespace;
using test_support::test_role;

const platform::quic::Alpn protocol = alpn_of(0x42);
// Long enough for a loaded machine; the bound only keeps a broken run from hanging.
constexpr auto patience = std::chrono::seconds(30);

/// A node's address book and the endpoint that looks addresses up in it.
struct Node {
    explicit Node(const std::string& bind_address, std::vector<platform::quic::Alpn> alpns = {})
        : key(core::SigningKey::new_random()),
          actor(*loop.block_on(platform::runtime::spawn<AddressBookActor>(
              loop, platform::runtime::Parent::none(), *store::SqliteStore::open({})))),
          book(actor), endpoint(bind(bind_address, std::move(alpns))) {}

    platform::quic::Endpoint bind(const std::string& address,
                                  std::vector<platform::quic::Alpn> alpns) {
        platform::quic::EndpointOptions options(
            platform::crypto::Ed25519KeyPair::from_seed(key.to_bytes()));
        options.lookup = std::make_shared<AddressBookDiscovery>(book, key);
        options.ipv4_bind =
            platform::addressing::SocketAddress{boost::asio::ip::make_address(address), 0};
        options.ipv6_bind.reset();
        options.alpns = std::move(alpns);
        return bind_or_fail(std::move(options));
    }

    platform::runtime::ActorSpawner loop;
    core::SigningKey key;
    platform::runtime::ActorRef<AddressBookActor> actor;
    AddressBook book;
    platform::quic::Endpoint endpoint;
};

void listen() {
    Node listener(other_address, {protocol});
    const auto info = listener.loop.block_on(platform::runtime::with_timeout(
        test_support::published_transports(listener.book, listener.key.verifying_key()), patience));
    ASSERT_TRUE(info && *info);
    platform::Bytes encoded;
    platform::cbor::Writer writer(encoded);
    platform::cbor::write(writer, **info);
    answer(fmt::format("{} {}", listener.key.verifying_key().to_hex(), platform::to_hex(encoded)));
    platform::runtime::EventLoop loop;
    EXPECT_TRUE(loop.block_on([](platform::quic::Endpoint endpoint) -> Task<bool> {
        auto connection = co_await platform::runtime::with_timeout(accept_one(endpoint), patience);
        if (!connection || !*connection)
            co_return false;
        const auto why = co_await (*connection)->closed();
        co_return why.get_if<platform::quic::connection_error::ApplicationClosed>() != nullptr;
    }(listener.endpoint)));
}

void dial() {
    OtherSide listener("listener");
    const auto answered = listener.answer(patience);
    ASSERT_TRUE(answered);
    std::string id_hex, info_hex;
    std::istringstream(*answered) >> id_hex >> info_hex;
    const auto listener_id = core::VerifyingKey::from_str(id_hex);
    ASSERT_TRUE(listener_id);
    const auto info_bytes = platform::from_hex(info_hex);
    ASSERT_TRUE(info_bytes);
    platform::cbor::Reader reader(*info_bytes);
    auto info = platform::cbor::read<addrs::TransportInfo>(reader);
    ASSERT_TRUE(info) << info.error().message();

    Node dialer(own_address);
    EXPECT_EQ(dialer.loop.block_on(dialer.book.insert_transport_info(*listener_id, *info)), true);
    platform::runtime::EventLoop loop;
    EXPECT_TRUE(loop.block_on(
        [](platform::quic::Endpoint endpoint, core::VerifyingKey listener_id) -> Task<bool> {
            auto connecting = co_await endpoint.connect(endpoint_id_of(listener_id), protocol);
            if (!connecting)
                co_return false;
            auto connection = co_await connecting->established();
            if (!connection)
                co_return false;
            const bool right_peer = connection->remote_id() == endpoint_id_of(listener_id);
            connection->close(0, "found by id");
            co_return right_peer;
        }(dialer.endpoint, *listener_id)));
    EXPECT_TRUE(listener.succeeded(patience));
}

TEST(LookupAcrossNamespaces, AnEndpointKnownOnlyByItsIdIsReachedThroughTheAddressBook) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    if (test_role() == "listener")
        return listen();
    dial();
}

} // namespace
} // namespace corvane::net
