/*
 * Builds networks with the ip and nft tools. TestNetwork makes bridges and hosts and joins them by
 * veth pairs; a Host owns a forked holder process, a descriptor of the holder's network namespace
 * and the programs started there, and its commands enter the namespace through that descriptor.
 * Order matters: join() reads a segment's gateway at the moment of joining, so a NAT router comes
 * before the hosts that are to route through it. Teardown ends programs first, then links, then
 * holders.
 */
#include "support/test_network.hpp"

#include "platform/base/invariant.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
namespace {

std::string without_prefix_length(const std::string& address) {
    return address.substr(0, address.find('/'));
}

/// Forks the holder of a new network namespace; its pid once the namespace exists.
int start_holder() {
    // The pipe makes the parent wait for the child's unshare. Without it the parent could open the
    // child's /proc entry too early and get the test's own namespace.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        platform::invariant_broken("no pipe for a host");
    const int pid = fork();
    if (pid < 0)
        platform::invariant_broken("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls here, for the test may run threads. The holder shares
        // nothing of the test's but the namespace it made, and dies with the test's thread.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const char made = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
        (void)!write(ready[1], &made, 1);
        // Closes what the fork copied, the pipe and the test's output among it, so that no reader
        // waits for an end of file the holder would hold back.
        close_range(0, ~0U, 0);
        for (;;)
            pause();
    }
    // With the parent's own write end closed, a child that dies before writing makes the read
    // return 0 instead of blocking.
    close(ready[1]);
    char made = 0;
    const bool started = read(ready[0], &made, 1) == 1 && made == 1;
    close(ready[0]);
    if (!started)
        platform::invariant_broken("a host's holder could not make its network namespace");
    return pid;
}

/// The rules of a NAT router whose outside interface is eth0.
std::string nat_rules(NatKind kind) {
    const std::string masquerade =
        kind == NatKind::fully_random ? "masquerade fully-random" : "masquerade";
    // The quoted EOF stops the shell from expanding anything in the rules.
    return "nft -f - <<'EOF'\n"
           "table ip nat {\n"
           "  chain postrouting {\n"
           "    type nat hook postrouting priority srcnat;\n"
           "    oifname \"eth0\" " +
           masquerade +
           "\n"
           "  }\n"
           "}\n"
           // A packet dropped before it is accepted leaves no connection behind, so an early
           // packet of a peer that punches through cannot take the port an inside host keeps.
           "table inet filter {\n"
           "  chain input {\n"
           "    type filter hook input priority filter;\n"
           "    iifname \"eth0\" ct state established,related accept\n"
           "    iifname \"eth0\" drop\n"
           "  }\n"
           "  chain forward {\n"
           "    type filter hook forward priority filter;\n"
           "    iifname \"eth0\" ct state established,related accept\n"
           "    iifname \"eth0\" drop\n"
           "  }\n"
           "}\n"
           "EOF";
}

/// Replaces the host's loss rules: none for 0, else `percent` of the IP packets each way on
/// eth0. They sit on the device, not in the routing hooks, for there a dropped packet that
/// leaves would fail the sender's call, where a lossy wire fails nothing.
std::string loss_rules(int percent) {
    // Declaring the table first lets the delete succeed when there was none. nft applies its input
    // as one transaction, so no packet passes between the old rules and the new.
    std::string rules = "nft -f - <<'EOF'\n"
                        "table netdev link_loss\n"
                        "delete table netdev link_loss\n";
    if (percent > 0) {
        // The random number runs from 0 to 99, so "< 30" matches 30 in 100 packets; at 100 the
        // test is left out and all IP packets match.
        const std::string share =
            percent == 100 ? "" : " numgen random mod 100 < " + std::to_string(percent);
        // The counter stands before the drop and so counts just the packets that are lost;
        // lost_packets() reads it.
        const std::string drop = "    meta protocol { ip, ip6 }" + share + " counter drop\n";
        rules += "table netdev link_loss {\n"
                 "  chain arriving {\n"
                 "    type filter hook ingress device \"eth0\" priority filter;\n" +
                 drop +
                 "  }\n"
                 "  chain leaving {\n"
                 "    type filter hook egress device \"eth0\" priority filter;\n" +
                 drop +
                 "  }\n"
                 "}\n";
    }
    return rules + "EOF";
}

} // namespace

Segment::Segment(std::string bridge) : bridge_(std::move(bridge)) {
    run_command("ip link add " + bridge_ + " type bridge && ip link set " + bridge_ +
                " type bridge mcast_snooping 0 && ip link set " + bridge_ + " up");
}

void Segment::add_own_address(const std::string& address) {
    // A colon marks IPv6, which alone needs nodad to make the address usable without waiting for
    // duplicate detection.
    const bool ipv6 = address.find(':') != std::string::npos;
    run_command("ip addr add " + address + " dev " + bridge_ + (ipv6 ? " nodad" : ""));
}

Host::Host(std::string name) : name_(std::move(name)), holder_pid_(start_holder()) {
    const std::string path = "/proc/" + std::to_string(holder_pid_) + "/ns/net";
    // The descriptor refers to the namespace itself, so later commands need not look the holder up
    // again.
    namespace_fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (namespace_fd_ < 0)
        platform::invariant_broken("cannot open the network namespace of a host");
    run("ip link set lo up");
}

Host::~Host() {
    // Cleared by hand because members are destroyed after this body, when the descriptor is closed
    // and the holder gone.
    programs_.clear();
    close(namespace_fd_);
    kill(holder_pid_, SIGKILL);
    // Reaps the killed holder, which would otherwise stay as a zombie of the test.
    waitpid(holder_pid_, nullptr, 0);
}

bool Host::run(const std::string& command) {
    return run_command(command, {.network_namespace = namespace_fd_});
}

Program& Host::start(const std::vector<std::string>& argv) {
    const std::string program = argv.empty() ? "" : argv.front();
    // "/usr/bin/ping" is shown as "ping"; without a slash rfind gives npos, and npos + 1 is 0, so
    // the name stays whole.
    return start_named(name_ + ": " + program.substr(program.rfind('/') + 1), argv, {});
}

Program& Host::start_test_role(const std::string& role) {
    return start_named(name_ + ": " + role, current_test_command(), {role_setting(role)});
}

Program& Host::start_named(std::string name, const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
    return *programs_.emplace_back(std::make_unique<Program>(
        std::move(name), argv,
        Launch{.network_namespace = namespace_fd_, .environment = environment}));
}

void Host::bring_up() {
    // Starting from "true" lets the other parts be appended with "&&", and leaves a valid command
    // when there are none.
    std::string command = "true";
    for (const auto& interface : down_)
        command += " && ip link set " + interface + " up";
    // The route comes after the links, as the kernel refuses a gateway it cannot reach over an
    // interface that is up.
    if (!pending_default_via_.empty())
        command += " && ip route add default via " + pending_default_via_;
    run(command);
    // Forgotten once used, so that a second call does not try to add the same default route again.
    down_.clear();
    pending_default_via_.clear();
}

void Host::set_loss(int percent) {
    if (percent < 0 || percent > 100)
        platform::invariant_broken("a loss is a percentage");
    run(loss_rules(percent));
}

std::uint64_t Host::lost_packets() {
    Program& listing = start({"nft", "list", "table", "netdev", "link_loss"});
    // Listing fails where set_loss() was never called, which counts as no loss. A later set_loss()
    // replaces the table, so counting starts again from 0.
    if (listing.wait_for_exit(milliseconds(10'000)) != ExitStatus::exited(0))
        return 0;
    std::uint64_t lost = 0;
    for (const auto& line : listing.lines()) {
        const auto at = line.find("counter packets ");
        // The arriving and the leaving chain have a counter each, and both are added. For "counter
        // packets 12 bytes 840 drop" stoull starts at 12 and stops at the space.
        if (at != std::string::npos)
            lost += std::stoull(line.substr(at + std::string_view("counter packets ").size()));
    }
    return lost;
}

TestNetwork::TestNetwork() {
    if (!inside_test_namespace())
        platform::invariant_broken("a TestNetwork outside a test namespace would change this "
                                   "machine's own interfaces");
    run_command("ip link set lo up");
}

TestNetwork::~TestNetwork() {
    // Programs first, so that none sees its links go; then the links, which would otherwise
    // linger in the test's namespace for a while after their hosts are gone.
    for (auto& host : hosts_)
        host.programs_.clear();
    std::string teardown = "true";
    // Deleting the bridge's end of a veth pair removes the end inside the host too.
    for (int pair = 0; pair < veth_pairs_; ++pair)
        teardown += " && ip link del v" + std::to_string(pair);
    for (const auto& segment : segments_)
        teardown += " && ip link del " + segment.bridge();
    run_command(teardown);
}

Segment& TestNetwork::add_segment() {
    // Names follow the count: br0, br1 and so on. A deque keeps the returned references valid
    // while more are added.
    return segments_.emplace_back("br" + std::to_string(segments_.size()));
}

Host& TestNetwork::add_host(const std::string& name, Segment& segment, const LinkSettings& link) {
    Host& host = hosts_.emplace_back(name);
    join(host, segment, link);
    return host;
}

Host& TestNetwork::add_nat_router(const std::string& name, NatKind kind, Segment& outside,
                                  const std::string& outside_ipv4, Segment& inside,
                                  const std::string& inside_ipv4) {
    // A second router would overwrite the gateway that later hosts take from the segment.
    if (!inside.gateway_.empty())
        platform::invariant_broken("a segment has one NAT router at most");
    Host& router = hosts_.emplace_back(name);
    join(router, outside, {.ipv4 = outside_ipv4});
    join(router, inside, {.ipv4 = inside_ipv4});
    router.run("echo 1 > /proc/sys/net/ipv4/ip_forward && " + nat_rules(kind));
    // Set after the router has joined, or join() would give the router a default route to itself.
    inside.gateway_ = without_prefix_length(inside_ipv4);
    return router;
}

void TestNetwork::join(Host& host, Segment& segment, const LinkSettings& link) {
    const std::string outer = "v" + std::to_string(veth_pairs_++);
    // Counted per host, so the first link is eth0, the interface that the NAT and loss rules name.
    // The outer names are counted over the whole network, as they share the test's namespace.
    const std::string inner = "eth" + std::to_string(host.links_++);
    // The inner end is created right in the holder's namespace, so the eth0 of several hosts never
    // clash.
    run_command("ip link add " + outer + " type veth peer name " + inner + " netns " +
                std::to_string(host.holder_pid_) + " && ip link set " + outer + " master " +
                segment.bridge() + " up");
    std::string command = "true";
    if (!link.ipv4.empty())
        command += " && ip addr add " + link.ipv4 + " dev " + inner;
    // Without duplicate detection the address is usable at once.
    if (!link.ipv6.empty())
        command += " && ip -6 addr add " + link.ipv6 + " dev " + inner + " nodad";
    // A gateway named by the link wins over the segment's router.
    const std::string gateway = link.default_via.empty() ? segment.gateway_ : link.default_via;
    if (link.up) {
        command += " && ip link set " + inner + " up";
        if (!gateway.empty())
            command += " && ip route add default via " + gateway;
    } else {
        host.down_.push_back(inner);
        // The route cannot be added while the link is down, so it is kept for bring_up().
        host.pending_default_via_ = gateway;
    }
    host.run(command);
}

bool TestNetwork::wait_until(const std::function<bool()>& done, milliseconds limit) {
    // The list is made once, so a program that `done` starts is not read during this wait.
    std::vector<Program*> programs;
    for (auto& host : hosts_) {
        for (auto& program : host.programs_)
            programs.push_back(program.get());
    }
    return Program::wait_until(programs, done, limit);
}

} // namespace test_support
