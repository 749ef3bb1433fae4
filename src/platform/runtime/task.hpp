#pragma once

// The vocabulary of everything asynchronous: a coroutine type, the executor it runs on and the
// clock that timers read.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <utility>

namespace platform::runtime {

/// A coroutine that yields a `T`. It runs on the single-threaded loop that started it.
template <typename T = void> using Task = boost::asio::awaitable<T>;

/// Where tasks run: the executor of one single-threaded event loop.
using Executor = boost::asio::any_io_executor;

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;

namespace task_detail {

/// Runs `task` and keeps its value in `out`, for functions that take a `Task<void>` so that
/// their bodies stay out of headers.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
template <typename T> Task<void> store_result(Task<T> task, std::optional<T>& out) {
    out.emplace(co_await std::move(task));
}

} // namespace task_detail

} // namespace platform::runtime
