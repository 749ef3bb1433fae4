#pragma once

#include "platform/runtime/task.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace platform::runtime {

class ActorCellBase;

/// One single-threaded event loop: the tasks and actors spawned on it interleave at their wait
/// points and never run at the same time. `EventLoop` is stepped by its owner's thread,
/// `ActorSpawner` runs one on a thread of its own.
///
/// Ending a loop stops every actor still on it and waits for their ends; tasks spawned on it must
/// have been ended by their owners before.
class Loop {
public:
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    Executor executor() const;

    /// Runs `task` on this loop and blocks the calling thread until it has finished; an
    /// exception of the task comes out here. Never call it from the loop's own thread.
    template <typename T> T block_on(Task<T> task);

    /// For the actor layer: an actor spawned on this loop, stopped when the loop ends.
    void adopt(std::shared_ptr<ActorCellBase> actor);

protected:
    Loop();
    virtual ~Loop();

    /// Stops the adopted actors that still run and waits for their ends.
    void stop_actors();
    virtual void block_on_erased(Task<void> task) = 0;

    std::unique_ptr<boost::asio::io_context> context_;

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<ActorCellBase>> actors_;
};

template <typename T> T Loop::block_on(Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        block_on_erased(std::move(task));
    } else {
        std::optional<T> out;
        block_on_erased(task_detail::store_result(std::move(task), out));
        return std::move(*out);
    }
}

/// A loop that runs only when its owner steps it, so that tests decide what happens when.
class EventLoop : public Loop {
public:
    EventLoop();
    ~EventLoop();

    /// Runs every handler that is ready now, and those they make ready; returns how many ran.
    std::size_t run_ready();

private:
    void block_on_erased(Task<void> task) override;
};

/// A dedicated thread with one single-threaded event loop onto which actors and tasks are
/// spawned. The loop runs until the spawner is destroyed; destroy it from another thread.
class ActorSpawner : public Loop {
public:
    ActorSpawner();
    ~ActorSpawner();

private:
    void block_on_erased(Task<void> task) override;

    struct Thread;
    std::unique_ptr<Thread> thread_;
};

} // namespace platform::runtime
