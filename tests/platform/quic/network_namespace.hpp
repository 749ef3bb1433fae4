#pragma once

// Tests that need a network of their own run again inside a new user and network namespace
// (`unshare -rn`): there they may add addresses, links and packet filters, and nothing they do
// reaches this machine's interfaces.

#include <array>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace platform::quic::testing {

inline constexpr const char* namespace_marker = "QUIC_TEST_ROLE";

/// The role this process was started in, or empty in the test run itself.
inline std::string current_role() {
    const char* role = std::getenv(namespace_marker);
    return role == nullptr ? std::string() : std::string(role);
}

inline std::string own_executable() {
    std::array<char, 4096> path{};
    const auto size = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    return size > 0 ? std::string(path.data(), static_cast<std::size_t>(size)) : std::string();
}

/// The descriptor on which a spawned role answers its parent; standard output carries the test
/// framework's report.
inline constexpr int answer_descriptor = 3;

/// Starts this test binary, filtered to the current test, as `prefix...` the binary, with the
/// role set; `in` becomes its standard input and `out` its answer descriptor when not -1.
inline pid_t spawn_role(const std::vector<std::string>& prefix, const std::string& role,
                        int in = -1, int out = -1) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> words = prefix;
    words.push_back(own_executable());
    words.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    const std::string marker = std::string(namespace_marker) + "=";
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).substr(0, marker.size()) != marker)
            variables.emplace_back(*variable);
    }
    variables.push_back(marker + role);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, answer_descriptor);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

/// Waits for `child`; true when it ran its tests and they passed.
inline bool succeeded(pid_t child) {
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

/// A child process that a failing test must not leave behind.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    /// Waits for it; true when it passed.
    bool succeeded() { return testing::succeeded(std::exchange(pid_, -1)); }

private:
    pid_t pid_;
};

/// Runs a shell command inside the namespace; false, and a test failure, when it fails.
inline bool run(const std::string& command) {
    const bool ran = std::system(command.c_str()) == 0;
    EXPECT_TRUE(ran) << command;
    return ran;
}

/// A second namespace for the other side of a test: this test run again as `role` in a network
/// namespace of its own (started from inside the first one), joined to this one by a veth pair,
/// 10.88.0.1 on this end and 10.88.0.2 on the other. The other side reads one line on its
/// standard input once its link is up, and answers on `answer_descriptor`.
class LinkedNamespace {
public:
    explicit LinkedNamespace(const std::string& role) {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0)
            return;
        child_.emplace(spawn_role({"unshare", "-n"}, role, to_child[0], from_child[1]));
        ::close(to_child[0]);
        ::close(from_child[1]);
        to_child_ = to_child[1];
        answers_ = ::fdopen(from_child[0], "r");
    }
    LinkedNamespace(const LinkedNamespace&) = delete;
    LinkedNamespace& operator=(const LinkedNamespace&) = delete;
    ~LinkedNamespace() {
        if (answers_ != nullptr)
            std::fclose(answers_);
        if (to_child_ >= 0)
            ::close(to_child_);
    }

    /// Brings up this namespace's loopback and the link, then tells the other side to go.
    bool link() {
        if (!child_ || child_->pid() <= 0 || answers_ == nullptr)
            return false;
        const auto pid = std::to_string(child_->pid());
        const auto in_child = "nsenter -t " + pid + " -n ";
        return run("ip link set lo up") && run("ip link add na type veth peer name nb") &&
               run("ip link set nb netns " + pid) &&
               run("ip addr add 10.88.0.1/24 dev na && ip link set na up") &&
               run(in_child + "ip link set lo up") &&
               run(in_child + "ip addr add 10.88.0.2/24 dev nb") &&
               run(in_child + "ip link set nb up") && ::write(to_child_, "go\n", 3) == 3;
    }

    /// What the other side answers.
    std::FILE* answers() const { return answers_; }
    /// Waits for the other side; true when its test passed.
    bool succeeded() { return child_ && child_->succeeded(); }

private:
    std::optional<ChildProcess> child_;
    int to_child_ = -1;
    std::FILE* answers_ = nullptr;
};

/// In the test run: runs this test again as `role` inside a new namespace and expects it to
/// pass there. Skips when this machine gives no user namespaces.
inline void run_in_new_namespace(const std::string& role) {
    if (std::system("unshare -rn true") != 0)
        GTEST_SKIP() << "no user namespaces here";
    EXPECT_TRUE(succeeded(spawn_role({"unshare", "-rn"}, role)));
}

} // namespace platform::quic::testing
