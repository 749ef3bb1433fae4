#include "support/program.hpp"

#include "platform/base/invariant.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

/// The test's environment with `extra` added; an entry of `extra` replaces one of the same name.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('=') + 1);
        if (std::ranges::none_of(extra, [&](const auto& added) { return added.starts_with(name); }))
            merged.emplace_back(text);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

/// The words as the null-terminated array that exec takes; `words` must outlive it.
std::vector<char*> exec_array(std::vector<std::string>& words) {
    std::vector<char*> array;
    for (auto& word : words)
        array.push_back(word.data());
    array.push_back(nullptr);
    return array;
}

/// The time left until `deadline` as poll takes it: -1 for no deadline.
int poll_timeout(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max())
        return -1;
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

/// In the child after fork: only async-signal-safe calls, for the test may run threads.
[[noreturn]] void exec_child(int parent, int input, int output, bool errors_too,
                             int network_namespace, char* const* argv, char* const* envp) {
    // Dies with the thread that started it, so that a crashed test leaves nothing behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    if (network_namespace >= 0 && setns(network_namespace, CLONE_NEWNET) != 0)
        _exit(126);
    dup2(input, STDIN_FILENO);
    if (output >= 0)
        dup2(output, STDOUT_FILENO);
    if (output >= 0 && errors_too)
        dup2(output, STDERR_FILENO);
    // Nothing else of the test's: an inherited end of another program's pipe would keep that
    // pipe from ever closing.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    execvpe(argv[0], argv, envp);
    _exit(127);
}

} // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
    if (status.signal != 0)
        return out << "killed by SIG" << sigabbrev_np(status.signal);
    return out << "exit code " << status.code;
}

Program::Program(std::string name, const std::vector<std::string>& argv, const Launch& launch)
    : name_(std::move(name)) {
    if (argv.empty())
        platform::invariant_broken("a program needs a command");
    // A socket for its input, not a pipe: writing to a program that has ended must fail, not
    // raise SIGPIPE in the test.
    int input[2];
    int output[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 ||
        (launch.pipe_output && pipe2(output, O_CLOEXEC) != 0))
        platform::invariant_broken("no pipes for a program");
    auto words = argv;
    auto environment = merged_environment(launch.environment);
    const auto args = exec_array(words);
    const auto envp = exec_array(environment);
    const int parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        platform::invariant_broken("fork failed");
    if (pid_ == 0)
        exec_child(parent, input[1], output[1], launch.errors_too, launch.network_namespace,
                   args.data(), envp.data());
    process_fd_ = pidfd_open(pid_, 0);
    if (process_fd_ < 0)
        platform::invariant_broken("pidfd_open failed");
    close(input[1]);
    input_fd_ = input[0];
    if (launch.pipe_output) {
        close(output[1]);
        output_fd_ = output[0];
        fcntl(output_fd_, F_SETFL, O_NONBLOCK);
    }
}

Program::~Program() {
    if (!exit_) {
        send_signal(SIGKILL);
        wait();
    }
    close_input();
    if (output_open())
        close(output_fd_);
    close(process_fd_);
    if (::testing::Test::HasFailure() && !lines_.empty()) {
        std::cerr << "--- " << name_ << " printed:\n";
        for (const auto& line : lines_)
            std::cerr << line << "\n";
    }
}

void Program::write_line(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    if (input_fd_ < 0 || send(input_fd_, text.data(), text.size(), MSG_NOSIGNAL) !=
                             static_cast<ssize_t>(text.size()))
        ADD_FAILURE() << "cannot write to " << name_ << ": " << line;
}

void Program::close_input() {
    if (input_fd_ >= 0)
        close(input_fd_);
    input_fd_ = -1;
}

std::optional<std::string> Program::wait_for_line(std::string_view prefix, milliseconds limit) {
    std::optional<std::string> found;
    std::size_t seen = 0;
    const auto arrived = [&] {
        for (; !found && seen < lines_.size(); ++seen) {
            if (lines_[seen].starts_with(prefix))
                found = lines_[seen];
        }
        return found.has_value();
    };
    Program* const self = this;
    wait_until(std::span(&self, 1), arrived, limit);
    return found;
}

void Program::send_signal(int signal) {
    if (!exit_)
        pidfd_send_signal(process_fd_, signal, nullptr, 0);
}

std::optional<ExitStatus> Program::wait_for_exit(milliseconds limit) {
    return wait_for_exit_until(Clock::now() + limit);
}

ExitStatus Program::wait() {
    return *wait_for_exit_until(Clock::time_point::max());
}

ExitStatus Program::finish(milliseconds limit) {
    close_input();
    if (const auto status = wait_for_exit(limit))
        return *status;
    send_signal(SIGKILL);
    return wait();
}

std::optional<ExitStatus> Program::wait_for_exit_until(Clock::time_point deadline) {
    while (!exit_) {
        // Its output is read meanwhile: a program blocked on a full pipe would never end.
        pollfd fds[] = {{process_fd_, POLLIN, 0}, {output_fd_, POLLIN, 0}};
        const int timeout = poll_timeout(deadline);
        poll(fds, 2, timeout);
        read_ready();
        if (fds[0].revents & POLLIN)
            reap();
        else if (timeout == 0)
            return std::nullopt;
    }
    return exit_;
}

void Program::reap() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_)
        platform::invariant_broken("waitpid failed for a program of the test");
    exit_ = WIFSIGNALED(status) ? ExitStatus::killed_by(WTERMSIG(status))
                                : ExitStatus::exited(WEXITSTATUS(status));
    read_ready();
}

void Program::close_output() {
    if (output_open())
        close(std::exchange(output_fd_, -1));
}

void Program::read_ready() {
    char buffer[4096];
    while (output_open()) {
        const auto got = read(output_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return; // nothing more ready
        if (got == 0) {
            close(output_fd_);
            output_fd_ = -1;
            return;
        }
        partial_.append(buffer, static_cast<std::size_t>(got));
        for (auto end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
            lines_.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
    }
}

bool Program::wait_until(std::span<Program* const> programs, const std::function<bool()>& done,
                         milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        std::vector<pollfd> fds;
        for (auto* program : programs) {
            if (program->output_open())
                fds.push_back(pollfd{program->output_fd_, POLLIN, 0});
        }
        // With every output closed nothing more can arrive that `done` could wait for.
        const int timeout = poll_timeout(deadline);
        if (fds.empty() || timeout == 0)
            return false;
        poll(fds.data(), fds.size(), timeout);
        for (auto* program : programs)
            program->read_ready();
    }
    return true;
}

} // namespace test_support
