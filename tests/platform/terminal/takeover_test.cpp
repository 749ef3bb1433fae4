// The terminal comes back on every way a program ends: each case runs a child process that
// takes a pseudo-terminal as its controlling terminal, draws, and then ends one way; the test
// holds the terminal's other end and checks the bytes written and the modes left behind.

#include "platform/terminal/screen.hpp"
#include "platform/terminal/sequences.hpp"
#include "pseudo_terminal.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::terminal {
namespace {

enum class End { key_then_return, exit_call, uncaught_exception, wait_for_signal };

/// The child: makes the pseudo-terminal its controlling terminal and runs a screen on it.
[[noreturn]] void run_child(int terminal, End end) {
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setsid();
    ::ioctl(terminal, TIOCSCTTY, 0);
    auto screen = Screen::create();
    if (!screen || !(*screen)->init())
        ::_exit(90);
    (*screen)->enable_mouse();
    (*screen)->put(0, 0, "ready", {});
    (*screen)->show();
    switch (end) {
    case End::key_then_return: {
        // Ctrl+C must come as a key, not as a signal.
        while (auto event = (*screen)->next_event()) {
            const auto* key = std::get_if<KeyEvent>(&*event);
            if (key != nullptr && key->code == ctrl_key('C'))
                break;
        }
        screen->reset();
        std::exit(0);
    }
    case End::exit_call: {
        (*screen)->next_event();
        std::exit(3);
    }
    case End::uncaught_exception: {
        (*screen)->next_event();
        // Out of a thread of its own, as the test runner would catch it here.
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
        break;
    }
    case End::wait_for_signal:
        for (;;)
            (*screen)->next_event();
    }
    ::_exit(91);
}

struct Case {
    const char* what;
    End end;
    /// Sent once the child has drawn: a signal, or nothing for a key typed.
    int signal;
    std::string typed;
    /// The exit code, or the signal that ended the child.
    int status_code;
    int status_signal;
};

/// How `pid` ended, waiting at most `limit`: its raw wait status, or -1 if it still ran.
int wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    pollfd watched{process, POLLIN, 0};
    ::poll(&watched, 1, static_cast<int>(limit.count()));
    ::close(process);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return status;
}

TEST(Takeover, EveryWayOutGivesTheTerminalBack) {
    const std::vector<Case> cases = {
        {"Ctrl+C, then the screen dropped", End::key_then_return, 0, "\x03", 0, 0},
        {"exit with the screen still held", End::exit_call, 0, "x", 3, 0},
        {"an uncaught exception", End::uncaught_exception, 0, "x", 0, SIGABRT},
        {"SIGTERM", End::wait_for_signal, SIGTERM, "", 0, SIGTERM},
        {"SIGHUP", End::wait_for_signal, SIGHUP, "", 0, SIGHUP},
        {"SIGQUIT", End::wait_for_signal, SIGQUIT, "", 0, SIGQUIT},
        {"SIGINT from another process", End::wait_for_signal, SIGINT, "", 0, SIGINT},
        {"a fatal signal", End::wait_for_signal, SIGSEGV, "", 0, SIGSEGV},
        {"an abort", End::wait_for_signal, SIGABRT, "", 0, SIGABRT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PseudoTerminal pty;
        const termios before = pty.modes();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            run_child(pty.terminal(), c.end);

        ASSERT_TRUE(pty.read_until("ready"));
        const termios during = pty.modes();
        EXPECT_EQ(during.c_lflag & (ISIG | ICANON | ECHO), 0u);
        EXPECT_EQ(during.c_iflag & IXON, 0u);
        if (c.signal != 0)
            ::kill(child, c.signal);
        else
            pty.type(c.typed);

        const int status = wait_for_end(child, std::chrono::seconds(10));
        ASSERT_NE(status, -1) << "the child did not end";
        if (c.status_signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.status_signal);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.status_code);
        }
        EXPECT_TRUE(pty.read_until(sequence::give_back, std::chrono::seconds(1)));
        const termios after = pty.modes();
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
    }
}

} // namespace
} // namespace platform::terminal
