#pragma once

// Drives a facade future as a client without a run time of its own does: poll, wait for the
// continuation, poll again until it says ready, then complete.

#include "corvane/ffi/future.hpp"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace corvane_ffi::testing {

// Long enough for a loaded machine; the bound only keeps a broken run from hanging.
inline constexpr auto patience = std::chrono::seconds(30);

/// The continuation's answer to one poll, or nothing when none came in time.
template <typename T, typename E> std::optional<PollOutcome> poll_once(Future<T, E>& future) {
    auto answered = std::make_shared<std::promise<PollOutcome>>();
    auto answer = answered->get_future();
    future.poll([answered](PollOutcome outcome) { answered->set_value(outcome); });
    if (answer.wait_for(patience) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

template <typename T, typename E> typename Future<T, E>::Completion finish(Future<T, E> future) {
    for (;;) {
        const auto outcome = poll_once(future);
        if (!outcome) {
            ADD_FAILURE() << "no continuation was called";
            return InternalFailure("no continuation was called");
        }
        if (*outcome == PollOutcome::Ready)
            return future.complete();
    }
}

} // namespace corvane_ffi::testing
