#pragma once

namespace platform::terminal {

/// Makes `handler` the handler of `signal`, with the `sigaction` flags given.
void set_signal_handler(int signal, void (*handler)(int), int flags) noexcept;

} // namespace platform::terminal
