#include "corvane/ffi/future_engine.hpp"

#include <thread>

namespace corvane_ffi {
namespace {

platform::runtime::Task<std::thread::id> running_thread() {
    co_return std::this_thread::get_id();
}

struct FacadeRuntime {
    // Never destroyed: the run time serves the process to its end, and a client may still poll
    // from threads that outlive any static object.
    platform::runtime::ActorSpawner* loop = new platform::runtime::ActorSpawner();
    std::thread::id thread = loop->block_on(running_thread());
};

const FacadeRuntime& runtime() {
    static const FacadeRuntime runtime;
    return runtime;
}

} // namespace

platform::runtime::Loop& facade_runtime() {
    return *runtime().loop;
}

bool on_facade_thread() {
    return std::this_thread::get_id() == runtime().thread;
}

InternalFailure called_on_facade_thread() {
    return InternalFailure(
        "a facade call was made on the facade's own thread, as from inside a callback: its body "
        "runs on that thread, which the caller holds, so waiting for it would never end; make the "
        "call from another thread");
}

} // namespace corvane_ffi
