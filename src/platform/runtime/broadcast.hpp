#pragma once

// Broadcast channel: every receiver gets a copy of every value sent after it was made.
//
// Capacity: given when made; the channel keeps the last `capacity` values. A receiver that falls
// further behind gets a `Lagged` notice with the number of values it missed and then goes on
// with the oldest value still kept. The sender never waits.
// Threads: senders and receivers may live on any threads; each object is used by one task at a
// time. Senders are copied; new receivers come from a sender or from a receiver, and start at the
// channel's current end.
// Close: once the last sender is dropped, receivers get what they have not read yet, then
// `Closed`. A send while no receiver exists fails and hands the value back.

#include "platform/base/invariant.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/channel_errors.hpp"
#include "platform/runtime/parking_lot.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::runtime {

namespace broadcast_detail {

template <typename T> struct State {
    explicit State(std::size_t limit) : capacity(limit) {}
    std::mutex mutex;
    const std::size_t capacity;
    std::deque<T> values;         // the last values sent, oldest first
    std::uint64_t next_index = 0; // the index the next value sent will have
    std::size_t senders = 1;
    std::size_t receivers = 0;
    ParkingLot receiver_waits;

    std::uint64_t oldest_index() const { return next_index - values.size(); }
};

} // namespace broadcast_detail

template <typename T> class BroadcastReceiver {
public:
    /// A receiver of the values sent from now on.
    explicit BroadcastReceiver(std::shared_ptr<broadcast_detail::State<T>> state)
        : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        ++state_->receivers;
        next_ = state_->next_index;
    }
    BroadcastReceiver(BroadcastReceiver&& other) noexcept
        : state_(std::move(other.state_)), next_(other.next_) {}
    BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept {
        std::swap(state_, other.state_);
        std::swap(next_, other.next_);
        return *this;
    }
    ~BroadcastReceiver() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        --state_->receivers;
    }

    /// Another receiver, starting at the channel's current end.
    BroadcastReceiver resubscribe() const { return BroadcastReceiver(state_); }

    /// The next value, a lag notice, or the end of the channel.
    Task<Result<T, BroadcastError>> receive() {
        auto state = state_;
        std::unique_lock lock(state->mutex);
        while (next_ == state->next_index && state->senders > 0) {
            co_await state->receiver_waits.park(lock);
        }
        if (next_ < state->oldest_index()) {
            const std::uint64_t missed = state->oldest_index() - next_;
            next_ = state->oldest_index();
            co_return std::unexpected(Lagged{missed});
        }
        if (next_ == state->next_index)
            co_return std::unexpected(Closed{});
        T value = state->values[next_ - state->oldest_index()];
        ++next_;
        co_return value;
    }

private:
    std::shared_ptr<broadcast_detail::State<T>> state_;
    std::uint64_t next_ = 0;
};

template <typename T> class BroadcastSender {
public:
    explicit BroadcastSender(std::shared_ptr<broadcast_detail::State<T>> state)
        : state_(std::move(state)) {}
    BroadcastSender(const BroadcastSender& other) : state_(other.state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    BroadcastSender(BroadcastSender&&) noexcept = default;
    BroadcastSender& operator=(BroadcastSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~BroadcastSender() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0)
            state_->receiver_waits.wake_all();
    }

    /// Sends `value` to every receiver; returns how many there are, or the value when none is.
    Result<std::size_t, T> send(T value) const {
        std::lock_guard lock(state_->mutex);
        if (state_->receivers == 0)
            return std::unexpected(std::move(value));
        if (state_->values.size() == state_->capacity)
            state_->values.pop_front();
        state_->values.push_back(std::move(value));
        ++state_->next_index;
        state_->receiver_waits.wake_all();
        return state_->receivers;
    }

    BroadcastReceiver<T> subscribe() const { return BroadcastReceiver<T>(state_); }

    std::size_t receiver_count() const {
        std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }

private:
    std::shared_ptr<broadcast_detail::State<T>> state_;
};

template <typename T>
std::pair<BroadcastSender<T>, BroadcastReceiver<T>> make_broadcast(std::size_t capacity) {
    if (capacity == 0)
        invariant_broken("a broadcast channel keeps at least one value");
    auto state = std::make_shared<broadcast_detail::State<T>>(capacity);
    BroadcastReceiver<T> receiver(state);
    return {BroadcastSender<T>(std::move(state)), std::move(receiver)};
}

} // namespace platform::runtime
