/*
 * Runs child processes over pipes and joins their network namespaces to one bridge. An environment
 * variable tells the re-run of a test from its first run, which only starts the re-run and checks
 * its exit status. Inside, a child is started first and wired up by its pid after it has printed a
 * line, since the pid names the namespace that receives the link. Output is gathered only when
 * read_ready is called, chiefly from wait_until, so what a test sees of its nodes advances while
 * it waits.
 */
#include "platform/dnssd/test_network.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dnssd_test {
namespace {

// Only the variable's presence counts, not its value.
constexpr const char* namespace_variable = "DNSSD_TEST_NAMESPACE";
constexpr milliseconds start_limit{10'000};

using Clock = std::chrono::steady_clock;

// Gives the exit status, or -1 when the child died of a signal, ran past the limit or could not be
// waited for. The pid must be a child that has not been reaped yet.
int wait_exit(int pid, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const int done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 || Clock::now() >= deadline)
            break;
        // A bounded poll of the child's end: waitpid has no time-out of its own.
        std::this_thread::sleep_for(milliseconds(10));
    }
    // After the kill a blocking wait reaps the child, so no zombie stays behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Executes the program directly, without a shell, so arguments arrive unchanged whatever
// characters they hold. The status is that of wait_exit, with 127 when the program could not be
// executed.
int run_argv(const std::vector<std::string>& argv, bool quiet) {
    const int pid = fork();
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit(127);
    }
    return wait_exit(pid, milliseconds(30'000));
}

/// Why namespaces cannot be made here, or nothing when they can.
std::optional<std::string> namespaces_unavailable() {
    if (run_argv({"unshare", "-rmn", "true"}, true) != 0)
        return "unshare -rmn fails: this kernel or sandbox gives no user and network namespaces";
    // The trial bridge disappears with its namespace as soon as ip ends.
    if (run_argv({"unshare", "-rmn", "ip", "link", "add", "b0", "type", "bridge"}, true) != 0)
        return "ip cannot add a bridge inside a user and network namespace";
    return std::nullopt;
}

/// Re-runs the current test inside a fresh user, mount and network namespace; its exit status.
int rerun_in_namespace() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char self[4096];
    // readlink adds no terminator, so one byte of the buffer is kept for it.
    const auto length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;
    self[length] = '\0';
    // Set before the fork so that the re-run inherits it, and removed afterwards so that later
    // tests in this process do not take themselves to be inside.
    setenv(namespace_variable, "1", 1);
    // With --kill-child, killing unshare at the time limit also ends the test running beneath it.
    const int status =
        run_argv({"unshare", "-rmn", "--fork", "--kill-child", "--", self, filter}, false);
    unsetenv(namespace_variable);
    return status;
}

} // namespace

bool inside_test_namespace() {
    return std::getenv(namespace_variable) != nullptr;
}

void run_current_test_in_namespace() {
    // GTEST_SKIP returns from this function, so no re-run is tried.
    if (auto reason = namespaces_unavailable())
        GTEST_SKIP() << *reason;
    EXPECT_EQ(rerun_in_namespace(), 0) << "the test failed inside its namespace";
}

bool run_command(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int input[2];
    int output[2];
    // Close-on-exec keeps children started later from inheriting these ends. A stray copy of the
    // write end would keep this child from seeing its input close. The copies dup2 makes below do
    // not carry the flag.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held the child's write end, reading the output would never reach its end.
    close(input[0]);
    close(output[1]);
    input_fd_ = input[1];
    output_fd_ = output[0];
    fcntl(output_fd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0)
        finish(milliseconds(5'000));
    close(output_fd_);
}

void ChildProcess::write_line(const std::string& line) {
    const std::string text = line + "\n";
    if (input_fd_ >= 0 && write(input_fd_, text.data(), text.size()) < 0)
        ADD_FAILURE() << "cannot write to child " << pid_;
}

int ChildProcess::finish(milliseconds limit) {
    // Closing the input comes first, so a child that reads until end of input can leave by itself
    // within the limit.
    if (input_fd_ >= 0) {
        close(input_fd_);
        input_fd_ = -1;
    }
    const int status = wait_exit(pid_, limit);
    pid_ = -1;
    // The pipe keeps what the child wrote before it ended, so its last lines are still collected.
    read_ready();
    return status;
}

bool ChildProcess::read_ready() {
    char buffer[4096];
    for (;;) {
        const auto got = read(output_fd_, buffer, sizeof buffer);
        if (got == 0) {
            output_open_ = false;
            return false;
        }
        if (got < 0)
            return errno == EAGAIN || errno == EINTR;
        partial_.append(buffer, static_cast<std::size_t>(got));
        // Only whole lines move to lines_: from "a\nb" the line "a" is taken and "b" waits for the
        // next read.
        for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
    }
}

// Replays the printed lines in order, so a later "discovered" replaces the earlier text and an
// "expired" removes the peer. The space that getline leaves in front of the rest is dropped:
// "discovered p x y" gives p the text "x y".
std::map<std::string, std::string> TestNode::peers() const {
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

TestNetwork::TestNetwork(bool with_ipv4) : with_ipv4_(with_ipv4) {
    // With snooping off the bridge floods multicast to all its ports, so delivery does not hang on
    // learned group memberships.
    EXPECT_TRUE(run_command("ip link set lo up && ip link add br0 type bridge && "
                            "ip link set br0 type bridge mcast_snooping 0 && ip link set br0 up"));
}

void TestNetwork::wire(int pid, bool up) {
    const int host = next_host_++;
    const std::string veth = "vh" + std::to_string(host);
    const std::string in_node = "nsenter -t " + std::to_string(pid) + " -n ";
    EXPECT_TRUE(run_command("ip link add " + veth + " type veth peer name eth0 netns " +
                            std::to_string(pid) + " && ip link set " + veth + " master br0 up"));
    const std::string ipv4 =
        with_ipv4_ ? "ip addr add 10.77.0." + std::to_string(host) + "/24 dev eth0 && " : "";
    EXPECT_TRUE(run_command(in_node + "sh -c 'ip link set lo up && " + ipv4 +
                            "ip -6 addr add fd77::" + std::to_string(host) +
                            "/64 dev eth0 nodad'"));
    if (up)
        bring_up(pid);
}

void TestNetwork::bring_up(int pid) {
    EXPECT_TRUE(run_command("nsenter -t " + std::to_string(pid) + " -n ip link set eth0 up"));
}

TestNode& TestNetwork::add_node(int seed, const std::string& addresses,
                                const std::string& user_data, bool up) {
    TestNode& node = nodes_.emplace_back();
    node.process = std::make_unique<ChildProcess>(std::vector<std::string>{
        "unshare", "-n", "--", DNSSD_TEST_NODE, std::to_string(seed), addresses, user_data});
    // Must match the number wire takes below, so nothing may be wired in between.
    node.ipv4 = "10.77.0." + std::to_string(next_host_);
    ChildProcess& process = *node.process;
    // The node prints its key once it runs, and so once its namespace exists.
    const bool started = wait_until([&] { return !process.lines().empty(); }, start_limit);
    EXPECT_TRUE(started) << "node " << seed << " did not start";
    if (started && process.lines().front().starts_with("key "))
        node.label = process.lines().front().substr(4);
    wire(process.pid(), up);
    return node;
}

ChildProcess& TestNetwork::add_program(std::vector<std::string> argv) {
    // Three words go in front, which makes argv[3] the program's own name. The program has to
    // print a line before it is wired, and should wait for "go" before using the network.
    argv.insert(argv.begin(), {"unshare", "-n", "--"});
    programs_.push_back(std::make_unique<ChildProcess>(argv));
    ChildProcess& program = *programs_.back();
    const bool ready = wait_until([&] { return !program.lines().empty(); }, start_limit);
    EXPECT_TRUE(ready) << argv[3] << " did not start";
    wire(program.pid(), true);
    program.write_line("go");
    return program;
}

std::vector<ChildProcess*> TestNetwork::children() {
    std::vector<ChildProcess*> all;
    for (auto& node : nodes_)
        all.push_back(node.process.get());
    for (auto& program : programs_)
        all.push_back(program.get());
    return all;
}

// The condition is checked before the time, so one that already holds succeeds even with a limit
// of zero. It is checked again only after output arrives or the time runs out, and it must not add
// children, as their list is taken once.
bool TestNetwork::wait_until(const std::function<bool()>& done, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    const auto all = children();
    while (!done()) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        std::vector<pollfd> fds;
        for (auto* child : all) {
            // A closed output would make poll return at once each time and turn the wait into a
            // busy loop.
            if (child->output_open())
                fds.push_back(pollfd{child->output_fd(), POLLIN, 0});
        }
        poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        for (auto* child : all)
            child->read_ready();
    }
    return true;
}

} // namespace dnssd_test
