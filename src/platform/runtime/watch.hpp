#pragma once

// Watch channel: one current value that receivers read and wait to change.
//
// Capacity: the one latest value; a send replaces it and never waits.
// Threads: the sender and the receivers may live on any threads; each object is used by one task
// at a time. Receivers are copied or made from the sender.
// Close: once the sender is dropped, `changed` fails with `Closed` for a receiver that has seen
// the last value; `current` still reads it.

#include "platform/base/result.hpp"
#include "platform/runtime/channel_errors.hpp"
#include "platform/runtime/parking_lot.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::runtime {

namespace watch_detail {

template <typename T> struct State {
    explicit State(T initial) : value(std::move(initial)) {}
    std::mutex mutex;
    T value;
    std::uint64_t version = 0;
    bool sender_alive = true;
    ParkingLot receiver_waits;
};

} // namespace watch_detail

template <typename T> class WatchReceiver {
public:
    explicit WatchReceiver(std::shared_ptr<watch_detail::State<T>> state)
        : state_(std::move(state)) {}

    /// The current value, which counts as seen from then on.
    T current() {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        return state_->value;
    }

    /// Waits until a value newer than the last one seen is there.
    Task<Result<void, WatchError>> changed() {
        auto state = state_;
        std::unique_lock lock(state->mutex);
        while (seen_ == state->version && state->sender_alive) {
            co_await state->receiver_waits.park(lock);
        }
        if (seen_ == state->version)
            co_return std::unexpected(Closed{});
        seen_ = state->version;
        co_return Result<void, WatchError>{};
    }

private:
    std::shared_ptr<watch_detail::State<T>> state_;
    std::uint64_t seen_ = 0;
};

template <typename T> class WatchSender {
public:
    explicit WatchSender(std::shared_ptr<watch_detail::State<T>> state)
        : state_(std::move(state)) {}
    WatchSender(WatchSender&&) noexcept = default;
    WatchSender& operator=(WatchSender&& other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~WatchSender() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
        state_->receiver_waits.wake_all();
    }

    void send(T value) const {
        std::lock_guard lock(state_->mutex);
        state_->value = std::move(value);
        ++state_->version;
        state_->receiver_waits.wake_all();
    }

    /// A receiver that has seen the current value.
    WatchReceiver<T> subscribe() const {
        WatchReceiver<T> receiver(state_);
        (void)receiver.current();
        return receiver;
    }

private:
    std::shared_ptr<watch_detail::State<T>> state_;
};

template <typename T> std::pair<WatchSender<T>, WatchReceiver<T>> make_watch(T initial) {
    auto state = std::make_shared<watch_detail::State<T>>(std::move(initial));
    return {WatchSender<T>(state), WatchReceiver<T>(state)};
}

} // namespace platform::runtime
