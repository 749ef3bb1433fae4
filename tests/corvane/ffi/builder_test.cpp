#include "corvane/ffi/builder.hpp"
#include "corvane/ffi/builder_engine.hpp"

#include <gtest/gtest.h>

namespace corvane_ffi {
namespace {

corvane::node::NetworkConfig settings_of(NodeBuilder& builder) {
    auto taken = BuilderHandOver::take(builder);
    if (!taken) {
        ADD_FAILURE() << taken.error().display();
        return {};
    }
    return taken->network_config();
}

std::string failure(const NodeBuilder::Changed& changed) {
    return changed ? std::string("changed") : changed.error().display();
}

TEST(FacadeBuilder, DiscoveryModesPassToTheEngineByName) {
    using Engine = corvane::net::MdnsDiscoveryMode;
    const std::pair<MdnsDiscoveryMode, Engine> modes[] = {
        {MdnsDiscoveryMode::Disabled, Engine::Disabled},
        {MdnsDiscoveryMode::Passive, Engine::Passive},
        {MdnsDiscoveryMode::Active, Engine::Active},
    };
    for (const auto& [facade, engine] : modes) {
        auto builder = NodeBuilder::make();
        ASSERT_TRUE(builder->mdns_mode(facade));
        EXPECT_EQ(settings_of(*builder).mdns_mode, engine);
    }
    auto untouched = NodeBuilder::make();
    EXPECT_EQ(settings_of(*untouched).mdns_mode, Engine::Active);
}

TEST(FacadeBuilder, AddressesOfTheWrongFormChangeNothing) {
    const std::string v4_reason =
        "NodeBuilderError: IpAddr: could not parse invalid IPv4 or v6 address: invalid IPv4 "
        "address syntax";
    const std::string v6_reason =
        "NodeBuilderError: IpAddr: could not parse invalid IPv4 or v6 address: invalid IPv6 "
        "address syntax";
    auto builder = NodeBuilder::make();
    EXPECT_EQ(failure(builder->bind_ip_v4("::1")), v4_reason);
    EXPECT_EQ(failure(builder->bind_ip_v4("192.168.100.1001")), v4_reason); // 16 characters
    EXPECT_EQ(failure(builder->bind_ip_v4("01.2.3.4")), v4_reason);
    EXPECT_EQ(failure(builder->bind_ip_v4(std::string_view("1.2.3.4\0", 8))), v4_reason);
    EXPECT_EQ(failure(builder->bind_ip_v6("10.0.0.1")), v6_reason);
    EXPECT_EQ(failure(builder->bind_ip_v6("fe80::1%eth0")), v6_reason);
    ASSERT_TRUE(builder->bind_ip_v4("10.0.0.1"));
    ASSERT_TRUE(builder->bind_ip_v6("fd00::1"));
    ASSERT_TRUE(builder->bind_port_v4(4433));
    ASSERT_TRUE(builder->bind_port_v6(4434));

    const auto settings = settings_of(*builder);
    EXPECT_EQ(settings.ipv4_address.to_string(), "10.0.0.1");
    EXPECT_EQ(settings.ipv6_address.to_string(), "fd00::1");
    EXPECT_EQ(settings.ipv4_port, 4433);
    EXPECT_EQ(settings.ipv6_port, 4434);
}

TEST(FacadeBuilder, ObjectsReachTheEngineBuilderAsTheirValues) {
    const auto network = NetworkId::random();
    const auto peer = SigningKey::generate()->verifying_key();
    const auto relay = *RelayUrl::from_str("HTTPS://Relay.Example");
    auto builder = NodeBuilder::make();
    ASSERT_TRUE(builder->network_id(*network));
    ASSERT_TRUE(builder->relay_url(*relay));
    ASSERT_TRUE(builder->bootstrap(*peer, *relay));
    ASSERT_TRUE(builder->bootstrap(*peer, **RelayUrl::from_str("https://other.example/")));

    const auto settings = settings_of(*builder);
    EXPECT_EQ(settings.network_id.to_hex(), network->to_hex());
    EXPECT_EQ(settings.relay_urls, std::set<std::string>{"https://relay.example/"});
    ASSERT_EQ(settings.bootstrap_nodes.size(), 1u);
    const auto& [id, addresses] = *settings.bootstrap_nodes.begin();
    EXPECT_EQ(id.to_hex(), peer->to_hex());
    EXPECT_EQ(addresses.addresses.at(0).endpoint.relay_urls,
              std::set<std::string>{"https://relay.example/"});
}

TEST(FacadeBuilder, AfterTheHandOverEveryCallFailsButAnAddressIsCheckedFirst) {
    auto builder = NodeBuilder::make();
    ASSERT_TRUE(BuilderHandOver::take(*builder));
    const std::string consumed = "NodeBuilderError: AlreadyConsumed: builder was already "
                                 "consumed to spawn node, please create a new one";
    EXPECT_EQ(failure(builder->mdns_mode(MdnsDiscoveryMode::Passive)), consumed);
    EXPECT_EQ(failure(builder->database_url("sqlite:board.sqlite")), consumed);
    EXPECT_EQ(failure(builder->bind_ip_v4("10.0.0.1")), consumed);
    EXPECT_EQ(failure(builder->bind_ip_v4("no address")).find("IpAddr"), 18u);
    const auto again = BuilderHandOver::take(*builder);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(), consumed);
}

} // namespace
} // namespace corvane_ffi
