// Discovery over a real bridge between network namespaces that each test makes for itself.

#include "platform/dnssd/hostile_packets.hpp"
#include "platform/dnssd/test_keys.hpp"
#include "support/test_network.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace dnssd_test {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

// An upper bound for waiting, not a pause: the tests go on as soon as their condition holds.
constexpr milliseconds discovery_limit = 15s;
constexpr milliseconds start_limit = 10s;

/// A node of the network, in a host of its own: its process and what it reported.
struct TestNode {
    // Borrowed from the network that made them; a TestNode frees neither.
    Host* host;
    Program* process;
    // What the node printed after "key ", or empty if it did not start.
    std::string label;

    /// Each peer it knows now, by label, with the rest of its last "discovered" line.
    std::map<std::string, std::string> peers() const {
        // Replays all the output so far on every call, so a later line for a peer replaces the
        // earlier one and an "expired" line removes it. Lines of other kinds, such as "key",
        // change nothing.
        std::map<std::string, std::string> known;
        for (const auto& line : process->lines()) {
            std::istringstream words(line);
            std::string kind, peer, rest;
            words >> kind >> peer;
            std::getline(words, rest);
            if (kind == "discovered")
                known[peer] = rest.empty() ? rest : rest.substr(1);
            else if (kind == "expired")
                known.erase(peer);
        }
        return known;
    }
};

/// One segment, its hosts numbered from 1: host n at 10.77.0.n/24 and fd77::n/64.
class DiscoveryNetwork {
public:
    /// Without IPv4 the links carry IPv6 addresses only.
    explicit DiscoveryNetwork(bool with_ipv4 = true) : with_ipv4_(with_ipv4) {}

    /// Starts a node with its link up unless `up` is false. ADDRESSES as the node program
    /// takes them.
    TestNode& add_node(int seed, const std::string& addresses, const std::string& user_data,
                       bool up = true) {
        Host& host = add_host("node " + std::to_string(seed), up);
        Program& process =
            host.start({DNSSD_TEST_NODE, std::to_string(seed), addresses, user_data});
        // Waits here for each node, so when add_node returns the service is running, even on a
        // link that is still down.
        const auto key = process.wait_for_line("key ", start_limit);
        // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns void.
        // The node is still added, with an empty label that no peer reports.
        EXPECT_TRUE(key) << "node " << seed << " did not start";
        return nodes_.emplace_back(&host, &process, key ? key->substr(4) : "");
    }
    Host& add_host(const std::string& name, bool up = true) {
        // Numbers follow the order of the add_host calls, not the seeds. The tests add node 1
        // first and node 2 second, so that the addresses they announce are those of the hosts.
        const auto n = std::to_string(++hosts_);
        return network_.add_host(name, lan_,
                                 {.ipv4 = with_ipv4_ ? "10.77.0." + n + "/24" : "",
                                  .ipv6 = "fd77::" + n + "/64",
                                  .up = up});
    }

    Segment& lan() { return lan_; }
    std::deque<TestNode>& nodes() { return nodes_; }
    bool wait_until(const std::function<bool()>& done, milliseconds limit) {
        return network_.wait_until(done, limit);
    }

private:
    TestNetwork network_;
    // Made from network_, so it must stay declared after it.
    Segment& lan_ = network_.add_segment();
    bool with_ipv4_;
    int hosts_ = 0;
    std::deque<TestNode> nodes_; // a deque, so that the references handed out stay valid
};

// Checks every ordered pair: with eight nodes, 8 times 7 makes 56 entries. Whether a node lists
// itself does not matter. Each node's output is replayed once per call.
bool knows_all(const std::deque<TestNode>& nodes) {
    for (const auto& node : nodes) {
        const auto peers = node.peers();
        for (const auto& other : nodes) {
            if (&other != &node && !peers.contains(other.label))
                return false;
        }
    }
    return true;
}

TEST(DnssdNetwork, TwoNodesFindEachOtherFollowChangesAndExpire) {
    // Outside a namespace of its own the test is handed to run_current_test_in_namespace, and the
    // body below is not run here. Each test has to begin with this check, before it makes a
    // network.
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    DiscoveryNetwork network;
    TestNode& a = network.add_node(1, "10.77.0.1:4001,[fd77::1]:4002", "first");
    TestNode& b = network.add_node(2, "10.77.0.2:4003", "second");
    ASSERT_TRUE(network.wait_until([&] { return knows_all(network.nodes()); }, discovery_limit));
    // The addresses come back in the order given, each with its port. The last "-" is the relay,
    // which add_node does not pass.
    EXPECT_EQ(b.peers().at(a.label), "10.77.0.1:4001,[fd77::1]:4002 first -");
    EXPECT_EQ(a.peers().at(b.label), "10.77.0.2:4003 second -");

    // Replaces the addresses and the user data together. Comparing the whole line shows that
    // nothing of the first announcement is left over.
    a.process->write_line("publish 10.77.0.1:4005,10.77.0.9:4005 moved");
    EXPECT_TRUE(network.wait_until(
        [&] { return b.peers().at(a.label) == "10.77.0.1:4005,10.77.0.9:4005 moved -"; },
        discovery_limit));

    // Status 0 means that the node left its command loop and stopped its service before it ended.
    // The other node must then report it as expired.
    EXPECT_EQ(a.process->finish(5s), ExitStatus::exited(0));
    EXPECT_TRUE(network.wait_until([&] { return !b.peers().contains(a.label); }, discovery_limit));
}

TEST(DnssdNetwork, NodesOnALinkWithoutIpv4FindEachOther) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    // The links have no IPv4 address, so discovery has to work over IPv6 alone.
    DiscoveryNetwork network(false);
    TestNode& a = network.add_node(1, "[fd77::1]:4001", "first");
    TestNode& b = network.add_node(2, "[fd77::2]:4002", "second");
    ASSERT_TRUE(network.wait_until([&] { return knows_all(network.nodes()); }, discovery_limit));
    EXPECT_EQ(b.peers().at(a.label), "[fd77::1]:4001 first -");
}

TEST(DnssdNetwork, EightNodesFindEachOther) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    DiscoveryNetwork network;
    // The seeds run in step with the host numbers, so node 3 announces 10.77.0.3. The links stay
    // down until all eight services have started, which keeps start-up time out of the measurement
    // below.
    for (int seed = 1; seed <= 8; ++seed) {
        network.add_node(seed, "10.77.0." + std::to_string(seed) + ":4000",
                         "node" + std::to_string(seed), false);
    }
    // All eight links come up together, as when a switch powers on.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& node : network.nodes())
        node.host->bring_up();
    ASSERT_TRUE(network.wait_until([&] { return knows_all(network.nodes()); }, discovery_limit));
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    // Reported, not judged: speed belongs to benchmarks, and this one needs namespaces.
    RecordProperty("eight_nodes_ms", static_cast<int>(took.count()));
    std::cout << "eight nodes knew each other " << took.count()
              << " ms after their links came up\n";
}

TEST(DnssdNetwork, AStandardBrowserSeesTheService) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    // The status is not 0 when either python3 or the module is missing, and the test is then
    // skipped rather than failed.
    if (std::system("/usr/bin/python3 -c 'import zeroconf' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-zeroconf is not installed";
    DiscoveryNetwork network;
    TestNode& a = network.add_node(1, "10.77.0.1:4001", "seen-by-others");
    Program& browser = network.add_host("browser").start({"/usr/bin/python3", DNSSD_BROWSE_SCRIPT});
    // The whole chain as an independent client resolves it: the label from the PTR, the port from
    // the SRV, the address from the A record and the user data from the TXT.
    const std::string expected =
        "found " + a.label + "._corvanev1._udp.local. 4001 10.77.0.1 " + "user-data=seen-by-others";
    const auto printed = [&](const std::string& line) {
        // Compares iterators from two calls, so lines() must return a reference to one container
        // and not a copy.
        return std::ranges::find(browser.lines(), line) != browser.lines().end();
    };
    EXPECT_TRUE(network.wait_until([&] { return printed(expected); }, discovery_limit))
        << "the browser printed:\n"
        << testing::PrintToString(browser.lines());
    // Checked without a wait of its own, so the line must already be there when the one above has
    // been found.
    EXPECT_TRUE(printed("types _corvanev1._udp.local.")) << testing::PrintToString(browser.lines());
}

/// Sends multicast DNS packets onto the bridge from the test's own namespace.
class Sender {
public:
    Sender(const std::string& bridge, const char* source, std::uint16_t port)
        : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        const int on = 1;
        // Must come before bind. It lets the port be shared with a socket on the wildcard address
        // that has set the option too.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, source, &address.sin_addr);
        // The bind decides the source address and port that the receivers see, which is what some
        // hostile cases vary. The address must already belong to this namespace, or the bind
        // fails.
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ip_mreqn interface {};
        // Sends the multicast out through the bridge whatever the routing table says, even from a
        // source address that is not on the nodes' subnet.
        interface.imr_ifindex = static_cast<int>(if_nametoindex(bridge.c_str()));
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
    }
    ~Sender() { close(fd_); }

    void send(const platform::Bytes& bytes) const {
        sockaddr_in group{};
        group.sin_family = AF_INET;
        // The destination port is 5353 for every Sender; only the source port differs.
        group.sin_port = htons(5353);
        inet_pton(AF_INET, "224.0.0.251", &group.sin_addr);
        // A datagram goes out whole or not at all. The packet of more than 9000 bytes is still
        // within what UDP can carry, and IP fragments it where needed.
        EXPECT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&group),
                         sizeof group),
                  static_cast<ssize_t>(bytes.size()));
    }

private:
    // Owned and closed by the destructor, so a Sender is passed on by reference.
    int fd_;
};

TEST(DnssdNetwork, HostilePacketsAreDroppedWhileDiscoveryGoesOn) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    DiscoveryNetwork network;
    network.lan().add_own_address("10.77.0.200/24");
    network.lan().add_own_address("10.99.0.1/24");
    TestNode& a = network.add_node(1, "10.77.0.1:4001", "first");
    TestNode& b = network.add_node(2, "10.77.0.2:4002", "second");
    ASSERT_TRUE(network.wait_until([&] { return knows_all(network.nodes()); }, discovery_limit));

    const std::string& bridge = network.lan().bridge();
    const Sender on_link(bridge, "10.77.0.200", 5353);
    const Sender off_link(bridge, "10.99.0.1", 5353);
    const Sender other_port(bridge, "10.77.0.200", 5354);
    for (const auto& packet : hostile_packets()) {
        // The link is looked at first, so a packet marked as off the link goes out from port 5353
        // whatever source port it names.
        const Sender& sender = !packet.on_link              ? off_link
                               : packet.source_port != 5353 ? other_port
                                                            : on_link;
        sender.send(packet.bytes);
    }
    // Packets are taken in order: once the sound one after the table is known, the table has
    // been read, and the nodes still run.
    const std::string sound = key_from_seed(99).label();
    on_link.send(sound_announcement(99, {boost::asio::ip::make_address("10.77.0.200"), 4099}));
    ASSERT_TRUE(network.wait_until(
        [&] { return a.peers().contains(sound) && b.peers().contains(sound); }, discovery_limit));
    // Allows the two nodes and the sound key and nothing else, so a spoilt label that was taken
    // would show up too, not only the keys of the hostile seeds.
    for (const TestNode* node : {&a, &b}) {
        for (const auto& [label, rest] : node->peers()) {
            EXPECT_TRUE(label == a.label || label == b.label || label == sound)
                << "took a hostile announcement: " << label << " " << rest;
        }
    }
    // Both nodes must still end in an orderly way, which a crash on one of the packets would rule
    // out.
    EXPECT_EQ(a.process->finish(5s), ExitStatus::exited(0));
    EXPECT_EQ(b.process->finish(5s), ExitStatus::exited(0));
}

} // namespace
} // namespace dnssd_test
