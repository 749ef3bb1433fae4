#pragma once

// Networks for tests, built inside the test's own namespace (see test_namespace.hpp). A segment
// is a bridge there. A host is a network namespace of its own, joined to segments by veth
// pairs; a test runs programs in it. A NAT router is a host on two segments that forwards from
// the inside one to the outside one and lets in only what answers the inside.

#include "support/program.hpp"
#include "support/test_namespace.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

/// A host's link to a segment. Addresses carry their prefix length ("10.77.0.1/24",
/// "fd77::1/64"); either may be empty.
struct LinkSettings {
    std::string ipv4;
    std::string ipv6;
    /// The gateway of the host's default route; empty takes the segment's NAT router, if any.
    std::string default_via;
    /// False leaves the link down until Host::bring_up.
    bool up = true;
};

/// How a NAT router chooses the outside port of a flow from the inside.
enum class NatKind {
    /// Keeps the inside port where it is free: two hosts behind such routers reach each other
    /// when both send to the other's public address at the same time.
    port_keeping,
    /// A random port for every flow (`masquerade fully-random`): the same sends never meet.
    fully_random,
};

/// A bridge in the test's namespace. Multicast snooping is off, so that multicast reaches every
/// host on it without waiting for membership reports. Made by TestNetwork.
class Segment {
public:
    explicit Segment(std::string bridge);

    const std::string& bridge() const { return bridge_; }
    /// Gives the test's own namespace an address on the segment, so that the test itself can
    /// send and receive there.
    void add_own_address(const std::string& address);

private:
    friend class TestNetwork;

    std::string bridge_;
    /// The inside address of the NAT router that serves the segment, if one does.
    std::string gateway_;
};

/// A network namespace of its own with loopback up. A small holder process keeps it, so that
/// programs in it can end and start while the host stays. Made by TestNetwork; dropping it ends
/// its programs and the holder.
class Host {
public:
    explicit Host(std::string name);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host();

    const std::string& name() const { return name_; }
    /// A descriptor of its network namespace, for programs a test starts there itself.
    int network_namespace() const { return namespace_fd_; }

    /// Runs a shell command in the host; false, and a test failure, when it fails.
    bool run(const std::string& command);
    /// Starts a program in the host.
    Program& start(const std::vector<std::string>& argv);
    /// Starts the current test again in the host, as `role` (which test_role() tells it).
    Program& start_test_role(const std::string& role);

    /// Brings up the links that were added down.
    void bring_up();
    /// Drops `percent` of the packets on its first link, both ways, at random; 0 switches the
    /// loss off.
    void set_loss(int percent);
    /// The packets the loss has dropped so far, both ways.
    std::uint64_t lost_packets();

private:
    friend class TestNetwork;

    Program& start_named(std::string name, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment);

    std::string name_;
    int holder_pid_ = -1;
    int namespace_fd_ = -1;
    int links_ = 0;
    /// Interfaces added down, and the default route that waits for them.
    std::vector<std::string> down_;
    std::string pending_default_via_;
    std::deque<std::unique_ptr<Program>> programs_;
};

/// The segments and hosts of one test. Everything it made ends with it: programs, hosts, links.
class TestNetwork {
public:
    /// Brings up loopback in the test's namespace. Made outside a test namespace it ends the
    /// process, so that no test ever changes this machine's own interfaces.
    TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;
    ~TestNetwork();

    Segment& add_segment();
    /// A host joined to `segment` as `link` says, its interface there named eth0.
    Host& add_host(const std::string& name, Segment& segment, const LinkSettings& link);
    /// A router with `outside_ipv4` on `outside` (its eth0) and `inside_ipv4` on `inside`
    /// (eth1). It masquerades what leaves by eth0 and drops what arrives there unasked, for
    /// itself and for the inside. Hosts added to `inside` after it take it as their default
    /// route.
    Host& add_nat_router(const std::string& name, NatKind kind, Segment& outside,
                         const std::string& outside_ipv4, Segment& inside,
                         const std::string& inside_ipv4);

    /// Reads the output of every program in every host until `done` holds or `limit` passes;
    /// whether it held.
    bool wait_until(const std::function<bool()>& done, milliseconds limit);

private:
    void join(Host& host, Segment& segment, const LinkSettings& link);

    std::deque<Segment> segments_;
    std::deque<Host> hosts_;
    int veth_pairs_ = 0;
};

} // namespace test_support
