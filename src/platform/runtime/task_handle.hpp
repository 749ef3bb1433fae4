#pragma once

#include "platform/runtime/task.hpp"

#include <memory>

namespace platform::runtime {

/// Owns one task spawned on a loop: dropping the handle or calling `abort` cancels the task at
/// its next wait point. Cancelling does not wait for the task to end; an owner whose state the
/// task uses aborts it and awaits `join` before that state goes. The handle may be used and
/// dropped on any thread. A task returns its operating errors as values; an exception other than
/// its cancellation is a programmer's error and ends the process.
class TaskHandle {
public:
    /// Starts `task` on `executor`'s loop.
    static TaskHandle spawn(const Executor& executor, Task<void> task);

    TaskHandle(TaskHandle&&) noexcept;
    TaskHandle& operator=(TaskHandle&&) noexcept;
    ~TaskHandle();

    void abort();
    bool finished() const;
    /// Waits until the task has finished, by itself or cancelled.
    Task<void> join() const;

private:
    struct State;
    explicit TaskHandle(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace platform::runtime
