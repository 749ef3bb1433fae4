#pragma once

// Taking the terminal over and giving it back. The process has one terminal to give back, and
// one routine does it on every way out: a call, the end of the process, a signal that ends it
// (SIGTERM, SIGHUP, SIGQUIT, SIGINT from another process) and a fatal one (SIGSEGV, SIGABRT as
// an uncaught exception raises it, and their kind). A signal still ends the process as it would
// have, once the terminal is back.

#include "platform/base/result.hpp"
#include "platform/terminal/terminal_error.hpp"

namespace platform::terminal {

/// Saves the modes of the terminal on `fd` and sets raw ones: no echo, no line editing, no
/// signals from keys and no flow control, so that Ctrl+C, Ctrl+S and the like arrive as keys.
/// Fails while another terminal, or this one, is taken and not yet given back.
Result<void, TerminalError> take_over(int fd);

/// Turns mouse reporting off, shows the cursor, leaves the alternate screen and sets the saved
/// modes back. Does it once, however often and from wherever it is called: safe in a signal
/// handler, and nothing when no terminal is taken.
void give_back() noexcept;

/// Whether a terminal has been taken and given back since, so that nothing more is drawn on
/// what is again the user's own screen.
bool given_back() noexcept;

} // namespace platform::terminal
