#pragma once

#include "corvane/ffi/internal_failure.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvane_ffi {

/// What a poll tells its continuation: the future can be completed now, or it should be polled
/// again.
enum class PollOutcome { Ready, PollAgain };

/// A future the client cancelled before its body finished.
struct Cancelled {};

/// The result of an asynchronous call of the facade. The call returns it at once, with nothing
/// of its body run; the first poll starts the body on the facade's run time, and the body's end
/// calls the continuation kept from the last poll with `PollAgain`, on the thread where it ended.
/// A poll once the body has ended, or after `cancel`, calls its continuation with `Ready` at
/// once; then `complete`, called once, gives what the call came to. Every poll leads to exactly
/// one call of its continuation. Any thread; releasing the future drops a body still running.
template <typename T, typename E> class Future {
public:
    /// What a body comes to.
    using Outcome = std::variant<T, E, InternalFailure>;
    using Completion = std::variant<T, E, InternalFailure, Cancelled>;
    using Continuation = std::function<void(PollOutcome)>;
    /// Drops the body, wherever it is.
    using Abort = std::function<void()>;
    /// Starts the body; it calls `finished` once, unless it is aborted first.
    using Start = std::function<Abort(std::function<void(Outcome)> finished)>;

    explicit Future(Start start) : state_(std::make_shared<State>(std::move(start))) {}
    Future(Future&&) noexcept = default;
    Future& operator=(Future&&) noexcept = default;
    ~Future() {
        if (state_)
            state_->drop_body();
    }

    void poll(Continuation continuation) {
        std::unique_lock lock(state_->mutex);
        if (state_->cancelled || state_->outcome) {
            lock.unlock();
            continuation(PollOutcome::Ready);
            return;
        }
        // A continuation still kept from an earlier poll is answered, so that no poll goes
        // without its one call.
        auto earlier = std::exchange(state_->kept, std::move(continuation));
        auto start = std::exchange(state_->start, nullptr);
        lock.unlock();
        if (earlier)
            earlier(PollOutcome::PollAgain);
        if (!start)
            return;
        auto abort = start([weak = std::weak_ptr<State>(state_)](Outcome outcome) {
            if (auto state = weak.lock())
                state->finish(std::move(outcome));
        });
        lock.lock();
        if (state_->cancelled) {
            lock.unlock();
            abort();
            return;
        }
        state_->abort = std::move(abort);
    }

    /// A kept continuation is called with `Ready`; the body is dropped unless it has finished.
    void cancel() {
        std::unique_lock lock(state_->mutex);
        if (state_->cancelled)
            return;
        state_->cancelled = true;
        state_->start = nullptr;
        auto kept = std::exchange(state_->kept, nullptr);
        lock.unlock();
        state_->drop_body();
        if (kept)
            kept(PollOutcome::Ready);
    }

    /// Once, after a poll answered `Ready`.
    Completion complete() {
        std::lock_guard lock(state_->mutex);
        if (!state_->outcome) {
            if (state_->cancelled)
                return Cancelled{};
            return InternalFailure("a future was completed before it was ready, or twice");
        }
        auto outcome = std::move(*state_->outcome);
        state_->outcome.reset();
        return std::visit([](auto&& value) -> Completion { return std::move(value); },
                          std::move(outcome));
    }

private:
    struct State {
        explicit State(Start body_start) : start(std::move(body_start)) {}

        void finish(Outcome result) {
            std::unique_lock lock(mutex);
            if (cancelled)
                return;
            outcome.emplace(std::move(result));
            auto continuation = std::exchange(kept, nullptr);
            lock.unlock();
            if (continuation)
                continuation(PollOutcome::PollAgain);
        }

        void drop_body() {
            Abort body;
            {
                std::lock_guard lock(mutex);
                body = std::exchange(abort, nullptr);
            }
            if (body)
                body();
        }

        std::mutex mutex;
        Start start;
        Abort abort;
        Continuation kept;
        std::optional<Outcome> outcome;
        bool cancelled = false;
    };

    std::shared_ptr<State> state_;
};

} // namespace corvane_ffi
