#pragma once

#include "platform/runtime/task.hpp"

#include <cstddef>
#include <functional>
#include <memory>

namespace platform::runtime {

/// Threads of its own for work that only computes, such as checking signatures, so that a task
/// can spread such work over the machine's cores without blocking its loop.
///
/// `for_each` may be called by tasks on any loops at once; the pieces of one call run on the
/// workers, and the call's task resumes on its own loop once the last piece has run. Dropping the
/// pool finishes the pieces already handed in, then joins the workers; it must outlive every call.
class WorkerPool {
public:
    /// `threads` workers, at least one.
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// As many workers as the machine runs threads at once.
    static std::size_t hardware_threads();
    std::size_t size() const { return threads_; }

    /// Runs `piece(i)` for every `i` below `count` on up to one worker each, which take the
    /// pieces one after the other as they get to them, and returns once all have run. `piece`
    /// must not throw. A single piece runs on the caller's thread: a hop to a worker and back
    /// would cost more than it saves.
    Task<void> for_each(std::size_t count, std::function<void(std::size_t)> piece);

private:
    struct Threads;
    std::size_t threads_;
    std::unique_ptr<Threads> pool_;
};

} // namespace platform::runtime
