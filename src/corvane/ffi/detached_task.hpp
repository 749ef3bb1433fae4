#pragma once

// Tasks that no object owns, on the facade's thread.

#include "platform/runtime/task.hpp"

namespace corvane_ffi {

/// Starts `task` on the facade's run time. Nothing can cancel it: it holds its own handle until
/// it ends by itself, and a throw inside it is caught there and ends it alone.
void spawn_detached(platform::runtime::Task<void> task);

} // namespace corvane_ffi
