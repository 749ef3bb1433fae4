#pragma once

#include "platform/crypto/seeded_random.hpp"
#include "platform/runtime/task.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform::runtime {

namespace select_detail {

/// Runs both bodies until one has finished and cancels the other; the index of the finisher.
/// When both could finish at once, the one started first, `first`, wins.
Task<std::size_t> race(Task<void> first, Task<void> second);

} // namespace select_detail

/// The result of whichever of two tasks finishes first; the other is cancelled and has ended on
/// return. When both finish at once, the loser's result is dropped: select over tasks that only
/// wait (such as `QueueReceiver::ready`), never over ones that take something (such as
/// `receive`), or the taken value is lost.
/// Which one is started first, and so wins when both are ready, is drawn from `random`
/// on every call, so that a busy side never starves the other.
/// The cancelled loser ends in an exception, which costs several microseconds: a loop that
/// waits on queues again and again does better with a `ReadyWatch`, which cancels nothing.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
template <typename A, typename B>
Task<std::variant<A, B>> select(Task<A> a, Task<B> b, crypto::SeededRandom& random) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    static_assert(!std::is_void_v<A> && !std::is_void_v<B>, "each side of a select yields a value");
    std::optional<A> from_a;
    std::optional<B> from_b;
    auto run_a = task_detail::store_result(std::move(a), from_a);
    auto run_b = task_detail::store_result(std::move(b), from_b);
    bool a_won;
    if (random.bernoulli(0.5)) {
        a_won = co_await select_detail::race(std::move(run_a), std::move(run_b)) == 0;
    } else {
        a_won = co_await select_detail::race(std::move(run_b), std::move(run_a)) == 1;
    }
    if (a_won)
        co_return std::variant<A, B>(std::in_place_index<0>, std::move(*from_a));
    co_return std::variant<A, B>(std::in_place_index<1>, std::move(*from_b));
}

/// As `select`, but `a` is always started first and so wins whenever both are ready: for loops
/// that must take everything one source has before they look at the other.
template <typename A, typename B> Task<std::variant<A, B>> select_in_order(Task<A> a, Task<B> b) {
    static_assert(!std::is_void_v<A> && !std::is_void_v<B>, "each side of a select yields a value");
    std::optional<A> from_a;
    std::optional<B> from_b;
    if (co_await select_detail::race(task_detail::store_result(std::move(a), from_a),
                                     task_detail::store_result(std::move(b), from_b)) == 0) {
        co_return std::variant<A, B>(std::in_place_index<0>, std::move(*from_a));
    }
    co_return std::variant<A, B>(std::in_place_index<1>, std::move(*from_b));
}

} // namespace platform::runtime
