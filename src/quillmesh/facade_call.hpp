#pragma once

// Waiting for the facade's asynchronous calls as a program without a run time of its own does:
// the calling thread blocks until the call has come to its outcome.

#include "corvane/ffi/future.hpp"
#include "platform/base/result.hpp"

#include <condition_variable>
#include <mutex>
#include <string>
#include <type_traits>
#include <variant>

namespace quillmesh {

/// The call's result, or its failure as the user reads it: a declared error shown as its
/// enumeration, variant and message, an internal failure by its text.
template <typename T, typename E>
platform::Result<T, std::string> wait_for(corvane_ffi::Future<T, E> future) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<corvane_ffi::PollOutcome> outcome;
    };
    for (;;) {
        auto answer = std::make_shared<Answer>();
        future.poll([answer](corvane_ffi::PollOutcome outcome) {
            std::lock_guard lock(answer->mutex);
            answer->outcome = outcome;
            answer->changed.notify_all();
        });
        std::unique_lock lock(answer->mutex);
        answer->changed.wait(lock, [&] { return answer->outcome.has_value(); });
        if (*answer->outcome == corvane_ffi::PollOutcome::Ready)
            break;
    }
    auto completion = future.complete();
    if (auto* value = std::get_if<T>(&completion))
        return std::move(*value);
    if (auto* error = std::get_if<E>(&completion))
        return std::unexpected(error->display());
    if (auto* failure = std::get_if<corvane_ffi::InternalFailure>(&completion))
        return std::unexpected(failure->message());
    return std::unexpected(std::string("the call was cancelled"));
}

} // namespace quillmesh
