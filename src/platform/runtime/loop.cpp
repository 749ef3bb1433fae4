/*
 * Runs coroutines on a single-threaded `io_context`, which the caller steps in `EventLoop` and an
 * owned thread runs in `ActorSpawner`. Both destructors first call `stop_actors`, which goes
 * through `block_on` to the derived `block_on_erased`, so the context must still be able to run
 * then. The list of adopted actors is guarded by `mutex_`.
 */
#include "platform/runtime/loop.hpp"

#include "platform/base/invariant.hpp"
#include "platform/runtime/actor_cell.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <future>
#include <thread>

namespace platform::runtime {

namespace {

// Blocking a loop's own thread on a task of that loop could never finish.
void refuse_own_thread(boost::asio::io_context& context) {
    if (context.get_executor().running_in_this_thread()) {
        invariant_broken("a loop's own thread blocked on one of its tasks");
    }
}

} // namespace

Loop::Loop() : context_(std::make_unique<boost::asio::io_context>(1)) {}

Loop::~Loop() = default;

Executor Loop::executor() const {
    return context_->get_executor();
}

void Loop::adopt(std::shared_ptr<ActorCellBase> actor) {
    std::lock_guard lock(mutex_);
    // Entries whose actor is gone are cleared on each adoption, so the list does not grow with
    // every actor ever spawned.
    std::erase_if(actors_, [](const auto& weak) { return weak.expired(); });
    actors_.push_back(std::move(actor));
}

void Loop::stop_actors() {
    std::vector<std::shared_ptr<ActorCellBase>> running;
    {
        // Held only while collecting: the wait below may be long, and `adopt` needs the same
        // mutex.
        std::lock_guard lock(mutex_);
        for (const auto& weak : actors_) {
            if (auto actor = weak.lock())
                running.push_back(std::move(actor));
        }
        actors_.clear();
    }
    if (running.empty())
        return;
    block_on([](std::vector<std::shared_ptr<ActorCellBase>> actors) -> Task<void> {
        // All are told to stop before the first wait, so their endings can overlap.
        for (const auto& actor : actors)
            actor->stop(std::nullopt);
        for (const auto& actor : actors)
            co_await actor->wait_for_end();
    }(std::move(running)));
}

EventLoop::EventLoop() = default;

EventLoop::~EventLoop() {
    // Called here rather than in `~Loop`, where `block_on_erased` is pure virtual again.
    stop_actors();
}

std::size_t EventLoop::run_ready() {
    const std::size_t count = context_->poll();
    // `poll` leaves the context stopped when it runs out of work; without this the next call would
    // run nothing.
    context_->restart();
    return count;
}

void EventLoop::block_on_erased(Task<void> task) {
    refuse_own_thread(*context_);
    std::exception_ptr failure;
    bool done = false;
    boost::asio::co_spawn(*context_, std::move(task), [&](std::exception_ptr error) {
        failure = error;
        done = true;
    });
    while (!done) {
        // Zero means the context has stopped for lack of work, and it must be restarted before it
        // can run the handler that sets `done`.
        if (context_->run_one() == 0)
            context_->restart();
    }
    context_->restart();
    if (failure)
        std::rethrow_exception(failure);
}

struct ActorSpawner::Thread {
    explicit Thread(boost::asio::io_context& context)
        : work(context.get_executor()), thread([&context] { context.run(); }) {}
    // Keeps `run` from returning while the loop is idle. Declared before `thread`, so it exists
    // when the thread starts and outlives the join.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
    std::jthread thread;
};

ActorSpawner::ActorSpawner() : thread_(std::make_unique<Thread>(*context_)) {}

ActorSpawner::~ActorSpawner() {
    stop_actors();
    thread_->work.reset();
    context_->stop();
    // Joins the thread, which returns from `run` because of the stop above; the context must
    // outlive it.
    thread_.reset();
}

void ActorSpawner::block_on_erased(Task<void> task) {
    refuse_own_thread(*context_);
    std::promise<void> finished;
    auto outcome = finished.get_future();
    boost::asio::co_spawn(*context_, std::move(task), [&finished](std::exception_ptr error) {
        if (error) {
            finished.set_exception(error);
        } else {
            finished.set_value();
        }
    });
    // Blocks until the loop's thread has set the outcome, and rethrows the task's exception here.
    outcome.get();
}

} // namespace platform::runtime
