#pragma once

// Waiting for time: sleep, time-outs and intervals, all on the steady clock of the loop that
// waits. Each wait is cancelled with the task that waits.

#include "platform/base/error.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace platform::runtime {

Task<void> sleep_for(Duration duration);

struct Elapsed {
    static constexpr std::string_view name = "Elapsed";
    static constexpr std::string_view text = "deadline has elapsed";
};
class TimeoutError : public ErrorOf<Elapsed> {
    using ErrorOf::ErrorOf;
};

namespace time_detail {

/// Runs `body` until it finishes or `limit` has passed, whichever is first; true when it finished.
/// A body that runs out of time is cancelled and has ended when this returns.
Task<bool> finishes_within(Task<void> body, Duration limit);

} // namespace time_detail

/// The result of `task`, unless it takes longer than `limit`: then it is cancelled.
template <typename T> Task<Result<T, TimeoutError>> with_timeout(Task<T> task, Duration limit) {
    if constexpr (std::is_void_v<T>) {
        if (co_await time_detail::finishes_within(std::move(task), limit))
            co_return Result<void, TimeoutError>{};
        co_return std::unexpected(Elapsed{});
    } else {
        std::optional<T> out;
        if (!co_await time_detail::finishes_within(task_detail::store_result(std::move(task), out),
                                                   limit)) {
            co_return std::unexpected(Elapsed{});
        }
        co_return std::move(*out);
    }
}

/// Ticks once every period, the first tick one period after it is made. A late tick moves the
/// schedule on instead of bursting to catch up.
class Interval {
public:
    Interval(const Executor& executor, Duration period);
    Interval(Interval&&) noexcept;
    ~Interval();

    Task<void> tick();

private:
    struct Timer;
    std::unique_ptr<Timer> timer_;
    Duration period_;
};

} // namespace platform::runtime
