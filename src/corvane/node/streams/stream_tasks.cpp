#include "corvane/node/streams/stream_tasks.hpp"

#include <algorithm>

namespace corvane::node::streams {

void StreamTasks::spawn(const platform::runtime::Executor& executor,
                        platform::runtime::Task<void> task) {
    auto handle = platform::runtime::TaskHandle::spawn(executor, std::move(task));
    std::lock_guard lock(mutex_);
    // Streams come and go over a node's life; ended tasks leave when the next one comes.
    std::erase_if(tasks_, [](const auto& held) { return held.finished(); });
    tasks_.push_back(std::move(handle));
}

} // namespace corvane::node::streams
