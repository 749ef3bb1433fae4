// Nodes in a network namespace of the test's own, connecting to each other by node id through
// their address books, and the endpoint routing what arrives by protocol identifier.

#include "endpoint_node.hpp"

#include <gtest/gtest.h>

namespace corvane::net::testing {
namespace {

using platform::quic::Connection;

constexpr std::string_view recorded = "test/recorded/v1";

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<platform::Result<platform::addressing::EndpointId, std::string>>
next_taken_over(RecordingHandler& handler) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto taken = co_await platform::runtime::with_timeout(handler.taken_over->receive(), patience);
    if (!taken || !*taken)
        co_return std::unexpected(std::string("no connection was taken over"));
    co_return **taken;
}

/// The answer of an attempt whose connect or handshake failed.
bool failed_to_connect(const EndpointError& error) {
    const auto* connect = error.get_if<endpoint_error::Connect>();
    return connect && connect->inner.get_if<connect_error::Connection>();
}

TEST(EndpointActor, ConnectsByNodeIdAndHandsTheConnectionToTheHandlerOfItsProtocol) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode dialer, listener, other_network(network_of(0x22));
    auto handler = std::make_shared<RecordingHandler>();
    listener.register_protocol(std::string(recorded), handler);
    other_network.register_protocol(std::string(recorded), std::make_shared<RecordingHandler>());
    introduce(dialer, listener);
    introduce(dialer, other_network);

    auto connection = dialer.run(dialer.api.connect(listener.id(), std::string(recorded)));
    ASSERT_TRUE(connection) << connection.error().message();
    EXPECT_EQ(connection->remote_id(), endpoint_id_of(listener.id()));
    const auto taken = listener.run(next_taken_over(*handler));
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(*taken, endpoint_id_of(dialer.id()));
    // Successes count even though the dialer has loopback addresses only.
    EXPECT_EQ(dialer.metrics_of(listener.id()).successful_connections, 1u);

    struct Refused {
        const char* what;
        EndpointNode& node;
        std::string protocol;
    };
    for (const auto& refused :
         {Refused{"unregistered protocol", listener, "test/unknown/v1"},
          Refused{"another network's identifier", other_network, std::string(recorded)}}) {
        auto failed = dialer.run(dialer.api.connect(refused.node.id(), refused.protocol));
        ASSERT_FALSE(failed) << refused.what;
        EXPECT_TRUE(failed_to_connect(failed.error())) << failed.error().debug();
    }
}

TEST(EndpointActor, ConnectingToANodeWithoutAnAddressIsTransportInfoMissing) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode dialer;
    const auto unknown = core::SigningKey::new_random().verifying_key();
    const auto without_transports = core::SigningKey::new_random().verifying_key();
    const auto without_addresses = core::SigningKey::new_random().verifying_key();
    ASSERT_TRUE(
        dialer.run(dialer.book.insert_node_info(addrs::NodeInfo::new_node(without_transports))));
    auto empty = addrs::UnsignedTransportInfo::from_address({endpoint_id_of(without_addresses)});
    empty.addresses.clear();
    ASSERT_TRUE(dialer.run(dialer.book.insert_node_info(
        addrs::NodeInfo{without_addresses, false, {}, addrs::TransportInfo(empty)})));
    for (const auto& node : {unknown, without_transports, without_addresses}) {
        auto failed = dialer.run(dialer.api.connect(node, std::string(recorded)));
        ASSERT_FALSE(failed);
        const auto* connect = failed.error().get_if<endpoint_error::Connect>();
        ASSERT_TRUE(connect) << failed.error().debug();
        const auto* missing = connect->inner.get_if<connect_error::TransportInfoMissing>();
        ASSERT_TRUE(missing) << failed.error().debug();
        EXPECT_EQ(missing->node_id, node);
    }
}

TEST(EndpointActor, RegistersWhileAHandlerStillHoldsAConnection) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode dialer, listener;
    auto holding = std::make_shared<RecordingHandler>();
    listener.register_protocol(std::string(recorded), holding);
    introduce(dialer, listener);
    auto held = dialer.run(dialer.api.connect(listener.id(), std::string(recorded)));
    ASSERT_TRUE(held) << held.error().message();
    ASSERT_TRUE(listener.run(next_taken_over(*holding)));

    // The first handler is still in its accept step, and stays there until the dialer closes.
    const std::string late = "test/late/v1";
    auto late_handler = std::make_shared<RecordingHandler>();
    ASSERT_TRUE(listener.run(listener.api.register_protocol(late, late_handler)));
    auto registered =
        listener.run(platform::runtime::with_timeout(listener.api.endpoint(), patience));
    ASSERT_TRUE(registered && *registered) << "the registration waited for the accept step";
    auto second = dialer.run(dialer.api.connect(listener.id(), late));
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_TRUE(listener.run(next_taken_over(*late_handler)));
}

TEST(EndpointActor, CountsAFailedAttemptOnlyWhileTheNodeHasARoutableAddress) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    struct Case {
        const char* added_address;
        std::uint64_t failures_recorded;
    };
    // Each case adds to the addresses before: the second node also has the private one.
    for (const auto& [added, failures] : {Case{"192.168.1.5/24", 0}, Case{"100.64.0.5/32", 1}}) {
        ASSERT_TRUE(test_support::run_command(fmt::format("ip addr add {} dev lo", added)));
        EndpointNode dialer(test_network, "0.0.0.0");
        const auto silent = core::SigningKey::new_random().verifying_key();
        platform::addressing::EndpointAddress nobody{endpoint_id_of(silent), {}, {}, {}};
        nobody.ip_addresses.insert({boost::asio::ip::make_address("127.0.0.1"), 9});
        ASSERT_TRUE(dialer.run(dialer.book.insert_transport_info(
            silent, addrs::UnsignedTransportInfo::from_address({nobody}))));

        platform::quic::TransportConfig impatient;
        impatient.handshake_timeout = std::chrono::milliseconds(200);
        auto failed = dialer.run(platform::runtime::with_timeout(
            dialer.api.connect_with_config(silent, std::string(recorded), impatient), patience));
        ASSERT_TRUE(failed) << "the attempt was not bounded";
        ASSERT_FALSE(*failed);
        EXPECT_TRUE(failed_to_connect(failed->error())) << failed->error().debug();
        EXPECT_EQ(dialer.metrics_of(silent).failed_connections, failures) << added;
    }
}

TEST(EndpointActor, StoppingTheActorClosesItsEndpointAndEveryConnection) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode dialer, listener;
    listener.register_protocol(std::string(recorded), std::make_shared<RecordingHandler>());
    introduce(dialer, listener);
    auto connection = dialer.run(dialer.api.connect(listener.id(), std::string(recorded)));
    ASSERT_TRUE(connection) << connection.error().message();

    listener.run(listener.actor.stop_and_wait());
    EXPECT_TRUE(dialer.run(platform::runtime::with_timeout(connection->closed(), patience)))
        << "the connection outlived the endpoint";
    auto after = listener.run(listener.api.endpoint());
    ASSERT_FALSE(after);
    EXPECT_TRUE(after.error().get_if<endpoint_error::ActorRpc>());
}

TEST(EndpointActor, NeverHandsOverAConnectionToAnotherNodeThanTheOneAskedFor) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode dialer, listener;
    auto handler = std::make_shared<RecordingHandler>();
    listener.register_protocol(std::string(recorded), handler);
    // The record of another node points at the listener's socket.
    const auto asked = core::SigningKey::new_random().verifying_key();
    auto misleading = (*listener.run(listener.api.endpoint())).address();
    misleading.id = endpoint_id_of(asked);
    ASSERT_TRUE(dialer.run(dialer.book.insert_transport_info(
        asked, addrs::UnsignedTransportInfo::from_address({misleading}))));

    auto connection = dialer.run(dialer.api.connect(asked, std::string(recorded)));
    ASSERT_FALSE(connection) << "connected to " << connection->remote_id().to_hex();
    EXPECT_TRUE(failed_to_connect(connection.error())) << connection.error().debug();
}

TEST(EndpointActor, FailsAtStartWhenItsAddressCannotBeBound) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode first;
    const auto taken = (*first.run(first.api.endpoint())).address().ip_addresses.begin()->port;
    EndpointNode second(test_network, "127.0.0.1", taken);
    auto endpoint = second.run(second.api.endpoint());
    ASSERT_FALSE(endpoint);
    EXPECT_TRUE(endpoint.error().get_if<endpoint_error::ActorRpc>()) << endpoint.error().debug();
}

TEST(EndpointActor, CountsAnAcceptedConnectionAsASuccessWhateverItsHandlerDoesWithIt) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode dialer, listener;
    auto failing = std::make_shared<RecordingHandler>(true);
    listener.register_protocol(std::string(recorded), failing);
    introduce(dialer, listener);
    introduce(listener, dialer);
    auto connection = dialer.run(dialer.api.connect(listener.id(), std::string(recorded)));
    ASSERT_TRUE(connection) << connection.error().message();
    // The outcome goes out before the handler's accept step starts.
    ASSERT_TRUE(listener.run(next_taken_over(*failing)));
    const auto metrics = listener.metrics_of(dialer.id());
    EXPECT_EQ(metrics.successful_connections, 1u);
    EXPECT_EQ(metrics.failed_connections, 0u);
}

} // namespace
} // namespace corvane::net::testing
