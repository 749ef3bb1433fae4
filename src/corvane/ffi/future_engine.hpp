#pragma once

// The engine's side of the facade's futures: a body is a task on the facade's run time. For the
// facade's own sources; a client sees only future.hpp.

#include "corvane/ffi/future.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <exception>
#include <functional>
#include <memory>

namespace corvane_ffi {

/// The facade's run time: one loop on a thread of its own, made when it is first needed and
/// driven until the process ends. Every body runs there, and every task a body starts.
platform::runtime::Loop& facade_runtime();

/// A future whose body is the task `body` makes when the future is first polled. An exception
/// out of the body is an internal failure of the call, with the exception's text.
template <typename T, typename E>
Future<T, E>
future_of(std::function<platform::runtime::Task<typename Future<T, E>::Outcome>()> body) {
    using Outcome = typename Future<T, E>::Outcome;
    return Future<T, E>([body = std::move(body)](std::function<void(Outcome)> finished) {
        auto run = [](auto body, auto finished) -> platform::runtime::Task<void> {
            // Fixed text: callers rely on it.
            Outcome outcome = InternalFailure{"Unknown panic!"};
            try {
                outcome = co_await body();
            } catch (const std::exception& failure) {
                outcome = InternalFailure{failure.what()};
            } catch (...) {
            }
            finished(std::move(outcome));
        };
        auto task =
            std::make_shared<platform::runtime::TaskHandle>(platform::runtime::TaskHandle::spawn(
                facade_runtime().executor(), run(body, std::move(finished))));
        return typename Future<T, E>::Abort([task] { task->abort(); });
    });
}

} // namespace corvane_ffi
