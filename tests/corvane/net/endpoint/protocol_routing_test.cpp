// The protocol identifiers, the table they route by, and the rule for which own addresses make
// a failed attempt count.

#include "corvane/net/endpoint/protocol_id.hpp"
#include "corvane/net/endpoint/protocol_table.hpp"
#include "corvane/net/endpoint/routable_address.hpp"
#include "endpoint_node.hpp"
#include "platform/base/hex.hpp"

#include <gtest/gtest.h>

namespace corvane::net::testing {
namespace {

// A fixed digest catches a change that two calls compared with each other would miss: swapping the
// text and the network id, adding a separator, or changing the hash function.
TEST(ProtocolId, IsTheHashOfTheTextFollowedByTheNetworkId) {
    // Peers of other builds must derive the same identifier: BLAKE3 of "corvane/log_sync/v1"
    // followed by 32 bytes of 0x5a, computed apart from this code.
    const auto network = network_of(0x5a);
    const std::string text = "corvane/log_sync/v1";
    EXPECT_EQ(platform::to_hex(protocol_id(text, network)),
              "51c200482633854b812560d6a9695491429c96b55dcbaecbd9de7c0dcad76740");

    // `auto` makes a copy, so flipping the lowest bit of the last byte (0x5a becomes 0x5b) leaves
    // `network` as it was. The differing result shows that the network id counts to its very last
    // byte.
    auto changed = network.as_bytes();
    changed[31] ^= 1;
    EXPECT_NE(protocol_id(text, core::NetworkId(changed)), protocol_id(text, network));
    EXPECT_NE(protocol_id("corvane/confidential_discovery/v1", network),
              protocol_id(text, network));
}

// A handler that is told apart by pointer or name alone. It accepts a connection by dropping it
// and reporting success at once, since the table test never routes one.
class NamedHandler : public AlpnHandler {
public:
    explicit NamedHandler(std::string name) : name_(std::move(name)) {}
    std::string debug_text() const override { return name_; }
    Task<platform::Result<void, std::string>> accept(platform::quic::Connection) override {
        co_return platform::Result<void, std::string>{};
    }

private:
    std::string name_;
};

TEST(ProtocolTable, KeepsOneHandlerPerIdentifierAndListsThemAscending) {
    ProtocolTable table;
    const auto network = network_of(1);
    const auto sync = protocol_id("corvane/log_sync/v1", network);
    const auto discovery = protocol_id("corvane/confidential_discovery/v1", network);
    EXPECT_EQ(table.find(sync), nullptr);
    EXPECT_TRUE(table.identifiers().empty());

    table.insert(sync, std::make_shared<NamedHandler>("first"));
    table.insert(discovery, std::make_shared<NamedHandler>("discovery"));
    auto replaced = std::make_shared<NamedHandler>("replaced");
    // A weak pointer, because a shared one would keep the first handler alive and hide whether the
    // table let go of it. After the second insert under `sync` it must be expired.
    std::weak_ptr<AlpnHandler> old = table.find(sync);
    table.insert(sync, replaced);

    EXPECT_EQ(table.find(sync), replaced);
    EXPECT_TRUE(old.expired());
    // Three inserts leave two identifiers, since the replaced one is not listed twice. Which of
    // the two hashes is smaller is not evident from the names, so the expected order is worked out
    // with min and max.
    EXPECT_EQ(table.identifiers(),
              (std::vector{std::min(sync, discovery), std::max(sync, discovery)}));
}

TEST(RoutableAddress, CountsOnlyAddressesTheWiderNetworkCanReach) {
    struct Case {
        const char* address;
        bool routable;
    };
    const Case cases[] = {
        {"0.0.0.0", false},
        {"127.0.0.1", false},
        {"10.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.5", false},
        {"169.254.3.4", false},
        {"255.255.255.255", false},
        {"192.0.2.1", false},
        {"198.51.100.7", false},
        {"203.0.113.9", false},
        {"224.0.0.251", false},
        {"239.1.1.1", false},
        {"100.64.0.5", true},
        {"8.8.8.8", true},
        {"::", false},
        {"::1", false},
        {"ff02::fb", false},
        {"fc00::1", false},
        {"fd12::1", false},
        {"fe80::1", false},
        {"febf::1", false},
        {"fec0::1", true},
        {"2001:db8::1", true},
        {"2a00:1450::1", true},
    };
    for (const auto& [address, routable] : cases)
        EXPECT_EQ(is_globally_routable(boost::asio::ip::make_address(address)), routable)
            << address;
}

} // namespace
} // namespace corvane::net::testing
