// Two endpoints behind two NAT routers meet through a relay server on the outside network: with
// routers that keep ports they move to a direct path and go on without the relay; with routers
// that pick random ports they stay on the relay, which carries their streams through loss.

#include "support/test_network.hpp"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

using namespace test_support;
using namespace std::chrono_literals;

// Bounds that only keep a broken run from hanging; a loaded machine stays well within them.
constexpr milliseconds patience = 30s;

const std::string relay_url = "http://198.51.100.1:3340/";

struct Sites {
    TestNetwork network;
    Host* relay_host = nullptr;
    Host* left = nullptr;
    Host* right = nullptr;
};

// The relay on the outside segment; each node behind a router of its own.
void build(Sites& sites, NatKind kind) {
    Segment& outside = sites.network.add_segment();
    sites.relay_host = &sites.network.add_host("relay", outside, {.ipv4 = "198.51.100.1/24"});
    Segment& left_home = sites.network.add_segment();
    Segment& right_home = sites.network.add_segment();
    sites.network.add_nat_router("left router", kind, outside, "198.51.100.2/24", left_home,
                                 "192.168.1.1/24");
    sites.network.add_nat_router("right router", kind, outside, "198.51.100.3/24", right_home,
                                 "192.168.2.1/24");
    sites.left = &sites.network.add_host("left", left_home, {.ipv4 = "192.168.1.2/24"});
    sites.right = &sites.network.add_host("right", right_home, {.ipv4 = "192.168.2.2/24"});
}

Program& start_relay(Host& host) {
    Program& relay = host.start({CORVANE_RELAY, "-listen", "198.51.100.1:3340"});
    EXPECT_TRUE(relay.wait_for_line("listening on", patience));
    return relay;
}

// A node started with the relay as its home; it has published the relay once this returns.
Program& start_node(Host& host, int seed, std::string& id) {
    Program& node = host.start({PATH_TEST_NODE, std::to_string(seed), relay_url});
    const auto said = node.wait_for_line("id ", patience);
    EXPECT_TRUE(said);
    id = said ? said->substr(3) : "";
    EXPECT_TRUE(node.wait_for_line("published relay " + relay_url, patience)) << host.name();
    return node;
}

// The right node serves; the left one connects to it by id and relay URL alone.
Program& connect_pair(Sites& sites) {
    std::string right_id, left_id;
    Program& right = start_node(*sites.right, 2, right_id);
    right.write_line("serve");
    Program& left = start_node(*sites.left, 1, left_id);
    left.write_line("connect " + right_id + " " + relay_url);
    EXPECT_TRUE(left.wait_for_line("connected", patience));
    return left;
}

TEST(RelayPaths, BehindPortKeepingNatsTheyMoveDirectAndOutliveTheRelay) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    Sites sites;
    build(sites, NatKind::port_keeping);
    Program& relay = start_relay(*sites.relay_host);
    Program& left = connect_pair(sites);
    left.write_line("echo 100000");
    EXPECT_TRUE(left.wait_for_line("echoed 100000", patience));
    left.write_line("wait-direct");
    ASSERT_TRUE(left.wait_for_line("direct", patience));
    relay.send_signal(SIGTERM);
    EXPECT_EQ(relay.wait_for_exit(patience), ExitStatus::exited(0));
    left.write_line("echo 300000");
    EXPECT_TRUE(left.wait_for_line("echoed 300000 direct", patience));
}

TEST(RelayPaths, BehindFullyRandomNatsTheRelayCarriesThemThroughLoss) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    Sites sites;
    build(sites, NatKind::fully_random);
    start_relay(*sites.relay_host);
    Program& left = connect_pair(sites);
    left.write_line("echo 100000");
    EXPECT_TRUE(left.wait_for_line("echoed 100000 relayed", patience));
    // A fifth of the relay's packets lost, both ways: the stream is slower, and whole.
    sites.relay_host->set_loss(20);
    left.write_line("echo 300000");
    EXPECT_TRUE(left.wait_for_line("echoed 300000 relayed", patience));
    EXPECT_GT(sites.relay_host->lost_packets(), 50u);
}

} // namespace
