#include "corvane/ffi/future_engine.hpp"

namespace corvane_ffi {

platform::runtime::Loop& facade_runtime() {
    // Never destroyed: the run time serves the process to its end, and a client may still poll
    // from threads that outlive any static object.
    static auto* runtime = new platform::runtime::ActorSpawner();
    return *runtime;
}

} // namespace corvane_ffi
