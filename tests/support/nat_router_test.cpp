// The fixture's NAT routers do what tests of peers behind them rely on: hosts behind them reach
// the outside, nothing from the outside reaches them unasked, and two port-keeping routers let
// simultaneous sends through where fully-random ones do not.

#include "support/test_network.hpp"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>

namespace test_support {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; the bound only keeps a broken run from hanging.
constexpr milliseconds patience = 20s;

/// A UDP socket on `port` in `host`, driven through udp_peer.py's commands.
Program& start_udp_peer(Host& host, int port) {
    Program& peer = host.start({"/usr/bin/python3", UDP_PEER_SCRIPT, std::to_string(port)});
    EXPECT_TRUE(peer.wait_for_line("ready", patience)) << host.name();
    return peer;
}

/// Whether the peer received `text`, from wherever.
bool heard(const Program& peer, const std::string& text) {
    return std::ranges::any_of(peer.lines(), [&](const std::string& line) {
        return line.starts_with("got ") && line.ends_with(" " + text);
    });
}

TEST(NatRouter, HostsBehindItReachTheOutsideAndNothingUnaskedReachesThem) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    TestNetwork network;
    Segment& outside = network.add_segment();
    Host& server = network.add_host("server", outside, {.ipv4 = "198.51.100.10/24"});
    Program& server_peer = start_udp_peer(server, 7000);
    const struct {
        NatKind kind;
        std::string router;
        std::string host;
    } cases[] = {{NatKind::port_keeping, "198.51.100.1", "192.168.1.2"},
                 {NatKind::fully_random, "198.51.100.2", "192.168.2.2"}};
    for (const auto& [kind, router_ip, host_ip] : cases) {
        SCOPED_TRACE(router_ip);
        Segment& home = network.add_segment();
        const std::string home_prefix = host_ip.substr(0, host_ip.rfind('.'));
        network.add_nat_router("router " + router_ip, kind, outside, router_ip + "/24", home,
                               home_prefix + ".1/24");
        Host& host = network.add_host("host " + host_ip, home, {.ipv4 = host_ip + "/24"});
        Program& inside = start_udp_peer(host, 5000);

        // The server hears the router's address, and its answer finds the way in.
        inside.write_line("send 198.51.100.10 7000 hello");
        const auto hello = server_peer.wait_for_line("got " + router_ip + " ", patience);
        ASSERT_TRUE(hello);
        std::string got, ip, port;
        std::istringstream(*hello) >> got >> ip >> port;
        if (kind == NatKind::port_keeping)
            EXPECT_EQ(port, "5000");
        // Sent straight to the inside address, through the router, a packet is dropped: the
        // answer sent after it on the same path arrives alone.
        ASSERT_TRUE(server.run("ip route add " + host_ip + " via " + router_ip));
        server_peer.write_line("send " + host_ip + " 5000 unasked");
        server_peer.write_line("send " + router_ip + " " + port + " answer");
        EXPECT_TRUE(inside.wait_for_line("got 198.51.100.10 7000 answer", patience));
        EXPECT_FALSE(heard(inside, "unasked"));
    }
}

TEST(NatRouter, SimultaneousSendsPassPortKeepingRoutersButNotFullyRandomOnes) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    TestNetwork network;
    Segment& outside = network.add_segment();
    struct Side {
        std::string public_ip;
        Host* host;
        Program* peer;
    };
    const auto add_side = [&](NatKind kind, int n) {
        const std::string public_ip = "198.51.100." + std::to_string(n);
        const std::string home_prefix = "192.168." + std::to_string(n);
        Segment& home = network.add_segment();
        network.add_nat_router("router " + public_ip, kind, outside, public_ip + "/24", home,
                               home_prefix + ".1/24");
        Host& host = network.add_host("host " + home_prefix, home, {.ipv4 = home_prefix + ".2/24"});
        return Side{public_ip, &host, &start_udp_peer(host, 5000)};
    };
    const Side keeping[] = {add_side(NatKind::port_keeping, 1), add_side(NatKind::port_keeping, 2)};
    const Side random[] = {add_side(NatKind::fully_random, 3), add_side(NatKind::fully_random, 4)};
    // Each host sends to the other's public address at its own port, over and over, both pairs
    // at the same time.
    for (const auto& pair : {keeping, random}) {
        pair[0].peer->write_line("repeat " + pair[1].public_ip + " 5000 punch");
        pair[1].peer->write_line("repeat " + pair[0].public_ip + " 5000 punch");
    }
    EXPECT_TRUE(keeping[0].peer->wait_for_line("got " + keeping[1].public_ip + " 5000", patience));
    EXPECT_TRUE(keeping[1].peer->wait_for_line("got " + keeping[0].public_ip + " 5000", patience));
    // One side killed and started again in the same host finds the way still open.
    keeping[1].peer->send_signal(SIGKILL);
    EXPECT_EQ(keeping[1].peer->wait_for_exit(patience), ExitStatus::killed_by(SIGKILL));
    Program& again = start_udp_peer(*keeping[1].host, 5000);
    again.write_line("send " + keeping[0].public_ip + " 5000 again");
    EXPECT_TRUE(
        keeping[0].peer->wait_for_line("got " + keeping[1].public_ip + " 5000 again", patience));
    // The other pair sent all the while, and none of it arrived.
    for (const auto& side : random) {
        EXPECT_EQ(side.peer->finish(patience), ExitStatus::exited(0));
        ASSERT_FALSE(side.peer->lines().empty());
        EXPECT_TRUE(side.peer->lines().back().starts_with("done ")) << side.peer->lines().back();
        EXPECT_NE(side.peer->lines().back(), "done 0");
        for (const auto& line : side.peer->lines())
            EXPECT_FALSE(line.starts_with("got ")) << side.public_ip << " heard: " << line;
    }
}

} // namespace
} // namespace test_support
