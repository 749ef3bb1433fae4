#pragma once

// One-shot channel: one value, from one sender to one receiver.
//
// Capacity: one value. The sender and the receiver may each live on any thread; each is used by
// one task at a time. `send` never waits. Close: dropping the sender unsent completes the
// receiver with `SenderDropped`; dropping the receiver makes `send` fail and hand the value back.

#include "platform/base/invariant.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/channel_errors.hpp"
#include "platform/runtime/parking_lot.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform::runtime {

namespace oneshot_detail {

template <typename T> struct State {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_alive = true;
    bool receiver_alive = true;
    ParkingLot receiver_waits;
};

} // namespace oneshot_detail

template <typename T> class OneshotSender {
public:
    using Value = T;

    /// A sender with no channel yet, as a request carries it until `call` fills it in.
    OneshotSender() = default;
    explicit OneshotSender(std::shared_ptr<oneshot_detail::State<T>> state)
        : state_(std::move(state)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& other) noexcept {
        release();
        state_ = std::move(other.state_);
        return *this;
    }
    ~OneshotSender() { release(); }

    /// Delivers `value`, or hands it back when the receiver is gone. Sends at most once.
    Result<void, T> send(T value) && {
        if (!state_)
            invariant_broken("a reply was sent on a request that was never called");
        auto state = std::move(state_);
        std::lock_guard lock(state->mutex);
        state->sender_alive = false;
        if (!state->receiver_alive)
            return std::unexpected(std::move(value));
        state->value.emplace(std::move(value));
        state->receiver_waits.wake_all();
        return {};
    }

    /// Whether a receiver still waits for the value.
    bool receiver_alive() const {
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }

private:
    void release() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
        state_->receiver_waits.wake_all();
    }

    std::shared_ptr<oneshot_detail::State<T>> state_;
};

template <typename T> class OneshotReceiver {
public:
    explicit OneshotReceiver(std::shared_ptr<oneshot_detail::State<T>> state)
        : state_(std::move(state)) {}
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    OneshotReceiver& operator=(OneshotReceiver&&) noexcept = default;
    ~OneshotReceiver() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
    }

    /// Waits for the value, or for the sender to be dropped unsent.
    Task<Result<T, OneshotError>> receive() {
        std::unique_lock lock(state_->mutex);
        while (!state_->value && state_->sender_alive)
            co_await state_->receiver_waits.park(lock);
        if (!state_->value)
            co_return std::unexpected(SenderDropped{});
        T value = std::move(*state_->value);
        state_->value.reset();
        co_return value;
    }

private:
    std::shared_ptr<oneshot_detail::State<T>> state_;
};

template <typename T> std::pair<OneshotSender<T>, OneshotReceiver<T>> make_oneshot() {
    auto state = std::make_shared<oneshot_detail::State<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

} // namespace platform::runtime
