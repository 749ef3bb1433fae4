#pragma once

// Networks for the discovery tests, built inside namespaces the test makes itself, so that no
// packet ever reaches this machine's own interfaces. A test first re-runs itself inside a fresh
// user, mount and network namespace with a bridge; each node then runs in a network namespace
// of its own, joined to the bridge by a veth pair.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dnssd_test {

using std::chrono::milliseconds;

/// Whether this process is the re-run inside the test's own namespace. A test body that needs
/// the network runs only there:
///
///     if (!inside_test_namespace())
///         return run_current_test_in_namespace();
bool inside_test_namespace();
/// Re-runs the current test inside a fresh user, mount and network namespace and fails when
/// the re-run fails; skips it, saying why, where namespaces cannot be made.
void run_current_test_in_namespace();

/// A child process with pipes to its standard input and output; killed if still running when
/// dropped.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ChildProcess(const ChildProcess&) = delete;
    ~ChildProcess();

    int pid() const { return pid_; }
    void write_line(const std::string& line);
    /// Closes its input and waits for its end; its exit status, or -1 when it had to be killed.
    int finish(milliseconds limit);

    /// The lines it printed so far.
    const std::vector<std::string>& lines() const { return lines_; }
    /// Reads what is ready without waiting; false once its output has closed.
    bool read_ready();
    int output_fd() const { return output_fd_; }
    bool output_open() const { return output_open_; }

private:
    int pid_ = -1;
    int input_fd_ = -1;
    int output_fd_ = -1;
    bool output_open_ = true;
    std::string partial_;
    std::vector<std::string> lines_;
};

/// A node of the network: its process and what it reported.
struct TestNode {
    std::unique_ptr<ChildProcess> process;
    std::string label;
    std::string ipv4;

    /// Each peer it knows now, by label, with the rest of its last "discovered" line.
    std::map<std::string, std::string> peers() const;
};

class TestNetwork {
public:
    /// Brings up loopback and the bridge in the current (test-made) namespace. Without IPv4,
    /// the links carry IPv6 addresses only.
    explicit TestNetwork(bool with_ipv4 = true);

    /// Starts a node in a namespace of its own and wires it to the bridge as 10.77.0.<n>/24 and
    /// fd77::<n>/64, n counting from 1, its link up unless `up` is false. ADDRESSES as the node
    /// program takes them.
    TestNode& add_node(int seed, const std::string& addresses, const std::string& user_data,
                       bool up = true);
    /// Brings up the link of a node added with its link down.
    void bring_up(int pid);
    /// Starts a program in a namespace of its own, wired like a node; it is told "go" once its
    /// link is up.
    ChildProcess& add_program(std::vector<std::string> argv);

    std::deque<TestNode>& nodes() { return nodes_; }

    /// Reads every child's output until `done` holds or `limit` passes; whether it held.
    bool wait_until(const std::function<bool()>& done, milliseconds limit);

private:
    void wire(int pid, bool up);
    std::vector<ChildProcess*> children();

    bool with_ipv4_;
    int next_host_ = 1;
    std::deque<TestNode> nodes_; // a deque, so that the references handed out stay valid
    std::vector<std::unique_ptr<ChildProcess>> programs_;
};

/// Runs a shell command in the current namespace; false when it failed.
bool run_command(const std::string& command);

} // namespace dnssd_test
