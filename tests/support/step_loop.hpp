#pragma once

#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace test_support {

/// A task spawned on an `EventLoop` whose result is kept once it has finished.
template <typename T> class Spawned {
public:
    Spawned(platform::runtime::EventLoop& loop, platform::runtime::Task<T> task)
        : result_(std::make_shared<std::optional<T>>()),
          handle_(platform::runtime::TaskHandle::spawn(loop.executor(),
                                                       keep(std::move(task), result_))) {}

    bool finished() const { return result_->has_value(); }
    T& result() { return **result_; }

private:
    static platform::runtime::Task<void> keep(platform::runtime::Task<T> task,
                                              std::shared_ptr<std::optional<T>> out) {
        out->emplace(co_await std::move(task));
    }

    std::shared_ptr<std::optional<T>> result_;
    platform::runtime::TaskHandle handle_;
};

/// Steps `loop` until nothing more is ready: whatever the tasks wait for then never comes.
inline void run_until_idle(platform::runtime::EventLoop& loop) {
    while (loop.run_ready() > 0) {
    }
}

} // namespace test_support
