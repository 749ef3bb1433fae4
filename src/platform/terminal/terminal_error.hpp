#pragma once

#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace platform::terminal {

namespace terminal_error {
struct OpenFailed {
    static constexpr std::string_view name = "OpenFailed";
    static constexpr std::string_view text = "unable to open {}: {}";
    std::string path;
    std::string reason;
};
struct NotATerminal {
    static constexpr std::string_view name = "NotATerminal";
    static constexpr std::string_view text = "descriptor {} is not a terminal";
    int fd;
};
/// A system call on the terminal failed: the call and the system's reason.
struct SystemCall {
    static constexpr std::string_view name = "SystemCall";
    static constexpr std::string_view text = "{} failed: {}";
    std::string call;
    std::string reason;
};
struct AlreadyTaken {
    static constexpr std::string_view name = "AlreadyTaken";
    static constexpr std::string_view text = "the terminal is taken over already";
};
} // namespace terminal_error

class TerminalError : public ErrorOf<terminal_error::OpenFailed, terminal_error::NotATerminal,
                                     terminal_error::SystemCall, terminal_error::AlreadyTaken> {
public:
    using ErrorOf::ErrorOf;
};

/// The failure of system call `call`, with the reason `errno` holds now.
TerminalError system_call_failed(std::string_view call);

} // namespace platform::terminal
