#pragma once

#include <string_view>

namespace platform::terminal {

/// Writes all of `bytes` to `fd`, going on after interruptions and stopping silently when the
/// terminal is gone, whose hang-up then ends the program. Safe in a signal handler.
void write_all(int fd, std::string_view bytes) noexcept;

} // namespace platform::terminal
