/*
 * Runs a program on a pseudo-terminal of its own and feeds whatever it writes into a terminal
 * model that tests query. After the constructor forks, the master descriptor carries both
 * directions: typing and mouse input are written to it, and read_some drains it into the raw
 * output and the model. Nothing reads in the background, so the screen advances only while
 * wait_until or wait_for_exit runs.
 */
#include "support/pty_program.hpp"

#include "platform/base/invariant.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {
namespace {

// The pointers lead into the strings of `words`, which must stay alive and unchanged until exec.
std::vector<char*> exec_array(std::vector<std::string>& words) {
    std::vector<char*> array;
    for (auto& word : words)
        array.push_back(word.data());
    array.push_back(nullptr);
    return array;
}

std::vector<std::string> environment_with(const std::vector<std::string>& added) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The name keeps its '=', so an added "PATH=/x" replaces PATH but leaves a variable such
        // as PATH_EXTRA alone.
        const auto name = text.substr(0, text.find('=') + 1);
        bool replaced = name == "TERM=";
        for (const auto& other : added)
            replaced = replaced || other.starts_with(name);
        if (!replaced)
            environment.emplace_back(text);
    }
    environment.emplace_back("TERM=xterm-256color");
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
}

} // namespace

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const PtyLaunch& launch)
    : model_(launch.width, launch.height) {
    // All that allocates is built before the fork, because the child may not allocate.
    std::vector<std::string> words = argv;
    std::vector<std::string> environment = environment_with(launch.environment);
    const auto args = exec_array(words);
    const auto envp = exec_array(environment);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(launch.width);
    size.ws_row = static_cast<unsigned short>(launch.height);
    // Set when the terminal is made, so that they are known before the program can change them.
    int probe_master = -1;
    int probe_slave = -1;
    if (::openpty(&probe_master, &probe_slave, nullptr, nullptr, nullptr) != 0)
        platform::invariant_broken("openpty failed");
    ::tcgetattr(probe_slave, &initial_modes_);
    ::close(probe_slave);
    ::close(probe_master);
    const int parent = ::getpid();
    pid_ = ::forkpty(&master_, nullptr, &initial_modes_, &size);
    if (pid_ < 0)
        platform::invariant_broken("forkpty failed");
    if (pid_ == 0) {
        // Only async-signal-safe calls here: the test may run threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        if (launch.network_namespace >= 0 && ::setns(launch.network_namespace, CLONE_NEWNET) != 0)
            ::_exit(127);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs started later.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PtyProgram::~PtyProgram() {
    // Once exit_ is set the pid has been reaped and the system may reuse it, so it must not be
    // signalled.
    if (!exit_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

// The master is non-blocking: a full terminal gives EAGAIN and the write is tried again, a partial
// write continues with the rest, and other errors drop what is left.
void PtyProgram::type(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written < 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PtyProgram::click(int column, int row, bool release) {
    // SGR mouse reports count cells from 1 and end in M for a press, m for a release: click(4, 2)
    // sends "<0;5;3M", then "<0;5;3m".
    type(fmt::format("\x1b[<0;{};{}M", column + 1, row + 1));
    if (release)
        type(fmt::format("\x1b[<0;{};{}m", column + 1, row + 1));
}

void PtyProgram::move_to(int column, int row) {
    // In the SGR encoding 35 is 32 for motion plus 3 for no button.
    type(fmt::format("\x1b[<35;{};{}M", column + 1, row + 1));
}

void PtyProgram::read_some(std::chrono::milliseconds wait) {
    pollfd watched{master_, POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(wait.count())) <= 0)
        return;
    std::array<char, 65536> buffer{};
    // Reads until the non-blocking master has nothing more, so one call takes in a whole burst.
    for (;;) {
        const ssize_t got = ::read(master_, buffer.data(), buffer.size());
        if (got <= 0)
            return;
        const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
        output_ += bytes;
        model_.feed(bytes);
    }
}

bool PtyProgram::wait_until(const std::function<bool(const TerminalModel&)>& done,
                            std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(model_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Short waits let `done` be asked again regularly: with 120 ms left they are at most 50,
        // 50 and 20 ms.
        read_some(std::min(left, std::chrono::milliseconds(50)));
    }
    return true;
}

std::optional<ExitStatus> PtyProgram::wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exit_) {
        int status = 0;
        const int reaped = ::waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_) {
            exit_ = WIFEXITED(status) ? ExitStatus::exited(WEXITSTATUS(status))
                                      : ExitStatus::killed_by(WTERMSIG(status));
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        // Reading between checks keeps a program that blocks on a full terminal able to reach its
        // end.
        read_some(std::chrono::milliseconds(20));
    }
    // Picks up what the program wrote just before it ended.
    read_some(std::chrono::milliseconds(0));
    return exit_;
}

void PtyProgram::send_signal(int signal) {
    if (!exit_)
        ::kill(pid_, signal);
}

termios PtyProgram::modes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
}

} // namespace test_support
