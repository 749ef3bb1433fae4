/*
 * Gives tests a real pair of terminal ends: the test types and reads on the master, and the slave
 * is the terminal a program would use. Output gathers in `output_` across calls to `read_until`
 * until `take` empties it. The object owns both descriptors and closes them at its end.
 */
#include "pseudo_terminal.hpp"

#include <array>
#include <cerrno>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::terminal {

PseudoTerminal::PseudoTerminal() {
    winsize size{};
    size.ws_col = 40;
    size.ws_row = 10;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
}

PseudoTerminal::~PseudoTerminal() {
    ::close(master_);
    ::close(slave_);
}

// A short write counts as a failure, so input is not silently cut.
void PseudoTerminal::type(std::string_view bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("typing failed");
}

bool PseudoTerminal::read_until(std::string_view expected, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::array<char, 65536> buffer{};
    // Searches all that was gathered, so text split over two reads is found, and text already
    // there returns at once without reading.
    while (output_.find(expected) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{master_, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the top, where the time left is worked
        // out anew.
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t got = ::read(master_, buffer.data(), buffer.size());
        if (got <= 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (got > 0)
            output_.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return true;
}

std::string PseudoTerminal::take() {
    std::string taken;
    taken.swap(output_);
    return taken;
}

termios PseudoTerminal::modes() const {
    // Zeroed first, so a failed call gives empty modes rather than stray values.
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
}

// Setting the size on the master changes it for the slave too, and the kernel signals a change
// with SIGWINCH to the foreground process group.
void PseudoTerminal::resize(int width, int height) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(width);
    size.ws_row = static_cast<unsigned short>(height);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

} // namespace platform::terminal
