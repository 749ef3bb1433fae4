#include "platform/terminal/takeover.hpp"

#include "platform/terminal/sequences.hpp"
#include "platform/terminal/signal_handler.hpp"
#include "platform/terminal/write_all.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace platform::terminal {

namespace {

enum class State { free, taken, given_back };

// What a signal handler reads: written before `state` becomes `taken`, and only then.
int taken_fd = -1;
termios saved_modes{};
std::atomic<State> state{State::free};
static_assert(std::atomic<State>::is_always_lock_free);

constexpr std::array ending_signals = {SIGTERM, SIGHUP, SIGQUIT, SIGINT,  SIGSEGV, SIGBUS,
                                       SIGFPE,  SIGILL, SIGABRT, SIGTRAP, SIGSYS};

/// Gives the terminal back, then lets the signal do what it would have done: the handler was
/// reset to the default on entry, and the raised signal is delivered as soon as it returns (a
/// fault comes back by itself when the faulting instruction runs again).
void on_ending_signal(int signal) {
    const int saved_errno = errno;
    give_back();
    ::raise(signal);
    errno = saved_errno;
}

void install_once() {
    static const bool installed = [] {
        for (const int signal : ending_signals)
            set_signal_handler(signal, on_ending_signal, SA_RESETHAND);
        std::atexit([] { give_back(); });
        return true;
    }();
    (void)installed;
}

termios raw_modes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

} // namespace

Result<void, TerminalError> take_over(int fd) {
    if (state.load() == State::taken)
        return std::unexpected(terminal_error::AlreadyTaken{});
    termios modes{};
    if (::tcgetattr(fd, &modes) != 0)
        return std::unexpected(system_call_failed("tcgetattr"));
    taken_fd = fd;
    saved_modes = modes;
    install_once();
    // Armed before the modes change, so that a signal between the two restores modes that were
    // never changed rather than leaving changed ones behind.
    state.store(State::taken);
    const termios raw = raw_modes(modes);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        auto error = system_call_failed("tcsetattr");
        give_back();
        return std::unexpected(std::move(error));
    }
    return {};
}

void give_back() noexcept {
    State expected = State::taken;
    if (!state.compare_exchange_strong(expected, State::given_back))
        return;
    write_all(taken_fd, sequence::give_back);
    ::tcsetattr(taken_fd, TCSANOW, &saved_modes);
    // Mouse reports still in flight would otherwise reach the shell as text.
    ::tcflush(taken_fd, TCIFLUSH);
}

bool given_back() noexcept {
    return state.load() == State::given_back;
}

} // namespace platform::terminal
