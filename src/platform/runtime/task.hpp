#pragma once

// The vocabulary of everything asynchronous: a coroutine type, the executor it runs on and the
// clock that timers read.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>

namespace platform::runtime {

/// A coroutine that yields a `T`. It runs on the single-threaded loop that started it.
template <typename T = void> using Task = boost::asio::awaitable<T>;

/// Where tasks run: the executor of one single-threaded event loop.
using Executor = boost::asio::any_io_executor;

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;

} // namespace platform::runtime
