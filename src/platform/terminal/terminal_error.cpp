/*
 * Copies the call's name and strerror's text, so the error outlives later errno changes.
 */
#include "platform/terminal/terminal_error.hpp"

#include <cerrno>
#include <cstring>

namespace platform::terminal {

TerminalError system_call_failed(std::string_view call) {
    return terminal_error::SystemCall{std::string(call), std::strerror(errno)};
}

} // namespace platform::terminal
