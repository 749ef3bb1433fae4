/*
 * Installs a process-wide handler through sigaction; the empty mask adds no other signals to those
 * blocked meanwhile.
 */
#include "platform/terminal/signal_handler.hpp"

#include <csignal>

namespace platform::terminal {

void set_signal_handler(int signal, void (*handler)(int), int flags) noexcept {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    ::sigaction(signal, &action, nullptr);
}

} // namespace platform::terminal
