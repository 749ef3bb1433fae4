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

/// Whether the calling thread is the one that drives `facade_runtime`, as every callback's is.
bool on_facade_thread();

/// The outcome of a call started on the facade's own thread. Its body would have to run on the
/// thread its caller holds, so a caller that waited for it would wait for ever.
InternalFailure called_on_facade_thread();

/// A future whose body is the task `body` makes when the future is first polled. An exception
/// out of the body is an internal failure of the call, with the exception's text. A first poll
/// on the facade's own thread ends the call at once with `called_on_facade_thread`.
template <typename T, typename E>
Future<T, E>
future_of(std::function<platform::runtime::Task<typename Future<T, E>::Outcome>()> body) {
    using Outcome = typename Future<T, E>::Outcome;
    using Abort = typename Future<T, E>::Abort;
    return Future<T, E>([body = std::move(body)](std::function<void(Outcome)> finished) {
        if (on_facade_thread()) {
            finished(called_on_facade_thread());
            return Abort([] {});
        }
        auto run = [](auto body, auto finished) -> platform::runtime::Task<void> {
            // Fixed text: callers rely on it.
            Outcome outcome = InternalFailure("Unknown panic!");
            try {
                outcome = co_await body();
            } catch (const InternalFailure& failure) {
                outcome = failure;
            } catch (const std::exception& failure) {
                outcome = InternalFailure(failure.what());
            } catch (...) {
            }
            finished(std::move(outcome));
        };
        auto task =
            std::make_shared<platform::runtime::TaskHandle>(platform::runtime::TaskHandle::spawn(
                facade_runtime().executor(), run(body, std::move(finished))));
        return Abort([task] { task->abort(); });
    });
}

} // namespace corvane_ffi
