#pragma once

#include "platform/runtime/task.hpp"
#include "platform/runtime/task_handle.hpp"

#include <mutex>
#include <vector>

namespace corvane::node::streams {

/// The node's hold on its topic streams' tasks. A stream's tasks outlive the stream's handle:
/// they go on storing what the topic's sessions bring in until the topic's sync ends. They end
/// at the latest with the node, which cancels them when it releases this. Any thread.
class StreamTasks {
public:
    /// Starts `task` on `executor`'s loop and keeps its handle.
    void spawn(const platform::runtime::Executor& executor, platform::runtime::Task<void> task);

private:
    std::mutex mutex_;
    std::vector<platform::runtime::TaskHandle> tasks_;
};

} // namespace corvane::node::streams
