#include "corvane/ffi/detached_task.hpp"

#include "corvane/ffi/future_engine.hpp"
#include "platform/runtime/task_handle.hpp"

#include <memory>
#include <optional>

namespace corvane_ffi {
namespace {

using Handle = std::shared_ptr<std::optional<platform::runtime::TaskHandle>>;

platform::runtime::Task<void> owning_itself(platform::runtime::Task<void> task, Handle handle) {
    try {
        co_await std::move(task);
    } catch (...) {
        // A failure inside ends this task only. A cancellation cannot come: nothing else
        // holds the handle.
    }
    // The handle goes with this frame, after the task has ended.
    (void)handle;
}

} // namespace

void spawn_detached(platform::runtime::Task<void> task) {
    auto handle = std::make_shared<std::optional<platform::runtime::TaskHandle>>();
    // The task never looks into the handle; it only holds it. Whichever reference goes last,
    // this one after the emplace or the task's at its end, destroys it, so nothing touches it
    // from two threads at once.
    handle->emplace(platform::runtime::TaskHandle::spawn(facade_runtime().executor(),
                                                         owning_itself(std::move(task), handle)));
}

} // namespace corvane_ffi
