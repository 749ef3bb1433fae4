#pragma once

// Bounded queue: many senders, one receiver, values in the order they were sent.
//
// Capacity: given when made, at least one value; `send` waits while the queue is full,
// `try_send` refuses instead.
// Threads: senders and the receiver may live on any threads; each object is used by one task at
// a time, and a sender is copied to give another producer its own.
// Close: `close` on the receiver, dropping the receiver or dropping the last sender closes the
// queue. From then on every waiting and later `send` fails and hands its value back, while the
// receiver still gets every value queued before the close and then `std::nullopt`.

#include "platform/base/invariant.hpp"
#include "platform/base/result.hpp"
#include "platform/runtime/parking_lot.hpp"
#include "platform/runtime/ready_watch.hpp"

#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform::runtime {

namespace bounded_queue_detail {

template <typename T> struct State {
    explicit State(std::size_t limit) : capacity(limit) {}
    std::mutex mutex;
    const std::size_t capacity;
    std::deque<T> values;
    std::size_t senders = 1;
    bool closed = false;
    ParkingLot receiver_waits;
    ParkingLot sender_waits;
    std::shared_ptr<ReadyWatch> watch;

    void arrived_locked() {
        receiver_waits.wake_one();
        if (watch)
            watch->ring();
    }

    void close_locked() {
        closed = true;
        receiver_waits.wake_all();
        sender_waits.wake_all();
        if (watch)
            watch->ring();
    }
};

} // namespace bounded_queue_detail

template <typename T> class QueueSender {
public:
    explicit QueueSender(std::shared_ptr<bounded_queue_detail::State<T>> state)
        : state_(std::move(state)) {}
    QueueSender(const QueueSender& other) : state_(other.state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    QueueSender(QueueSender&&) noexcept = default;
    QueueSender& operator=(QueueSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~QueueSender() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0)
            state_->close_locked();
    }

    /// Queues `value`, waiting while the queue is full; hands it back once the queue is closed.
    Task<Result<void, T>> send(T value) const {
        auto state = state_;
        std::unique_lock lock(state->mutex);
        while (!state->closed && state->values.size() >= state->capacity) {
            co_await state->sender_waits.park(lock);
        }
        if (state->closed)
            co_return std::unexpected(std::move(value));
        state->values.push_back(std::move(value));
        state->arrived_locked();
        co_return Result<void, T>{};
    }

    /// Whether the queue has been closed, so that nothing sent will be received.
    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->closed;
    }

    /// How many values are queued now, not yet received.
    std::size_t size() const {
        std::lock_guard lock(state_->mutex);
        return state_->values.size();
    }

    /// Queues `value` if there is room now; hands it back when the queue is full or closed.
    Result<void, T> try_send(T value) const {
        std::lock_guard lock(state_->mutex);
        if (state_->closed || state_->values.size() >= state_->capacity)
            return std::unexpected(std::move(value));
        state_->values.push_back(std::move(value));
        state_->arrived_locked();
        return {};
    }

private:
    std::shared_ptr<bounded_queue_detail::State<T>> state_;
};

template <typename T> class QueueReceiver {
public:
    explicit QueueReceiver(std::shared_ptr<bounded_queue_detail::State<T>> state)
        : state_(std::move(state)) {}
    QueueReceiver(QueueReceiver&&) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&&) noexcept = default;
    ~QueueReceiver() {
        if (state_)
            close();
    }

    /// The next value, or `std::nullopt` once the queue is closed and drained.
    Task<std::optional<T>> receive() {
        auto state = state_;
        std::unique_lock lock(state->mutex);
        while (state->values.empty() && !state->closed)
            co_await state->receiver_waits.park(lock);
        if (state->values.empty())
            co_return std::nullopt;
        T value = std::move(state->values.front());
        state->values.pop_front();
        state->sender_waits.wake_one();
        co_return value;
    }

    /// The next value if one is queued now, without waiting: for a receiver that takes what has
    /// gathered after a `receive`.
    std::optional<T> try_receive() {
        std::lock_guard lock(state_->mutex);
        if (state_->values.empty())
            return std::nullopt;
        T value = std::move(state_->values.front());
        state_->values.pop_front();
        state_->sender_waits.wake_one();
        return value;
    }

    /// How many values are queued now.
    std::size_t size() const {
        std::lock_guard lock(state_->mutex);
        return state_->values.size();
    }

    /// Waits until a value is queued or the queue is closed, and takes nothing; true when a
    /// value is there. A wait cut short loses no value, so that a task can wait on several
    /// queues at once (a `select` over two `receive`s can drop what the losing side took).
    Task<bool> ready() {
        auto state = state_;
        std::unique_lock lock(state->mutex);
        while (state->values.empty() && !state->closed)
            co_await state->receiver_waits.park(lock);
        co_return !state->values.empty();
    }

    /// What `ready` would find now, without waiting: true while a value is queued, false once
    /// the queue is closed and drained, nothing while it is open and empty.
    std::optional<bool> readiness() const {
        std::lock_guard lock(state_->mutex);
        if (!state_->values.empty())
            return true;
        if (state_->closed)
            return false;
        return std::nullopt;
    }

    /// Has `watch` rung from now on whenever a value arrives or the queue closes, so that a task
    /// can wait on this queue and others at once (see ReadyWatch).
    void watch_with(std::shared_ptr<ReadyWatch> watch) {
        std::lock_guard lock(state_->mutex);
        state_->watch = std::move(watch);
    }

    /// Refuses further values; those already queued can still be received.
    void close() {
        std::lock_guard lock(state_->mutex);
        state_->close_locked();
    }

private:
    std::shared_ptr<bounded_queue_detail::State<T>> state_;
};

template <typename T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_bounded_queue(std::size_t capacity) {
    if (capacity == 0)
        invariant_broken("a bounded queue holds at least one value");
    auto state = std::make_shared<bounded_queue_detail::State<T>>(capacity);
    return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

/// A queue without a bound, for producers that must never wait on a slow receiver: `try_send`
/// then fails only once the queue is closed. The receiver's backlog grows without limit.
template <typename T> std::pair<QueueSender<T>, QueueReceiver<T>> make_unbounded_queue() {
    return make_bounded_queue<T>(std::numeric_limits<std::size_t>::max());
}

} // namespace platform::runtime
