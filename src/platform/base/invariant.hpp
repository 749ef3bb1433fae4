#pragma once

#include <string_view>

namespace platform {

/// Ends the process with `message` on standard error. Only for states the code itself made
/// impossible; anything a peer, a file or a person can cause is an error value instead.
[[noreturn]] void invariant_broken(std::string_view message);

} // namespace platform
