#include "platform/runtime/task_handle.hpp"

#include "platform/base/invariant.hpp"
#include "platform/runtime/parking_lot.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/multiple_exceptions.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

namespace platform::runtime {

struct TaskHandle::State {
    explicit State(Executor where) : executor(std::move(where)) {}
    Executor executor;
    boost::asio::cancellation_signal cancel; // touched on the task's loop only
    mutable std::mutex mutex;
    bool finished = false;
    ParkingLot end_waits;
};

namespace {

void end_on_failure(std::exception_ptr error) {
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const boost::asio::multiple_exceptions& both) {
        // A task cancelled while it waits on two things at once (a time-out, say) sees both
        // end with the cancellation: that is a cancellation too.
        end_on_failure(both.first_exception());
    } catch (const boost::system::system_error& failure) {
        if (failure.code() == boost::asio::error::operation_aborted)
            return;
        invariant_broken(fmt::format("a task threw: {}", failure.what()));
    } catch (const std::exception& failure) {
        invariant_broken(fmt::format("a task threw: {}", failure.what()));
    }
}

} // namespace

TaskHandle TaskHandle::spawn(const Executor& executor, Task<void> task) {
    auto state = std::make_shared<State>(executor);
    boost::asio::co_spawn(executor, std::move(task),
                          boost::asio::bind_cancellation_slot(
                              state->cancel.slot(), [state](std::exception_ptr error) {
                                  end_on_failure(error);
                                  std::lock_guard lock(state->mutex);
                                  state->finished = true;
                                  state->end_waits.wake_all();
                              }));
    return TaskHandle(std::move(state));
}

TaskHandle::TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
TaskHandle::TaskHandle(TaskHandle&&) noexcept = default;

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
    abort();
    state_ = std::move(other.state_);
    return *this;
}

TaskHandle::~TaskHandle() {
    abort();
}

void TaskHandle::abort() {
    if (!state_ || finished())
        return;
    // The signal belongs to the task's loop; emitting it there also covers a task that has not
    // reached its first wait yet.
    boost::asio::post(state_->executor, [state = state_] {
        if (!state->finished)
            state->cancel.emit(boost::asio::cancellation_type::terminal);
    });
}

bool TaskHandle::finished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

Task<void> TaskHandle::join() const {
    auto state = state_;
    std::unique_lock lock(state->mutex);
    while (!state->finished)
        co_await state->end_waits.park(lock);
}

} // namespace platform::runtime
