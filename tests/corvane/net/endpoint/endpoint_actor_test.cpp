// Nodes in a network namespace of the test's own, connecting to each other by node id through
// their address books, and the endpoint routing what arrives by protocol identifier.

#include "endpoint_node.hpp"

#include <gtest/gtest.h>

namespace corvane::net::testing {
namespace {

using platform::quic::Connection;

constexpr std::string_view recorded = "test/recorded/v1";

Task<platform::Result<platform::quic::EndpointId, std::string>>
next_taken_over(RecordingHandler& handler) {
    auto taken = co_await platform::runtime::with_timeout(handler.taken_over->receive(), patience);
    if (!taken || !*taken)
        co_return std::unexpected(std::string("no connection was taken over"));
    co_return **taken;
}

TEST(EndpointActor, ConnectsByNodeIdAndHandsTheConnectionToTheHandlerOfItsProtocol) {
    if (!inside_namespace())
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
        EXPECT_TRUE(failed.error().get_if<endpoint_error::Connect>()) << failed.error().debug();
    }
}

TEST(EndpointActor, ConnectingToANodeWithoutAnAddressIsTransportInfoMissing) {
    if (!inside_namespace())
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

} // namespace
} // namespace corvane::net::testing
