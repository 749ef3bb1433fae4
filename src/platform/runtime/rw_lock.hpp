#pragma once

// Asynchronous read-write lock around a value.
//
// Requests are granted in the order they were made: readers at the head of the line share the
// value, a writer waits for the readers before it, and readers that come after a waiting writer
// wait for it, so that no writer starves. The lock may be shared by tasks on any threads; a guard
// may be dropped on any thread. A request cancelled while it waits leaves the line.

#include "platform/runtime/parking_lot.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::runtime {

namespace rw_lock_detail {

struct Request {
    bool write;
    bool granted = false;
};

template <typename T> struct State {
    explicit State(T initial) : value(std::move(initial)) {}
    std::mutex mutex;
    T value;
    std::size_t readers = 0;
    bool writer = false;
    std::deque<std::shared_ptr<Request>> line;
    ParkingLot waits;

    void grant_locked() {
        bool granted = false;
        while (!line.empty() && !writer) {
            auto& next = *line.front();
            if (next.write && readers > 0)
                break;
            next.granted = true;
            granted = true;
            if (next.write) {
                writer = true;
            } else {
                ++readers;
            }
            line.pop_front();
        }
        if (granted)
            waits.wake_all();
    }

    void release_locked(bool write) {
        if (write) {
            writer = false;
        } else {
            --readers;
        }
        grant_locked();
    }

    Task<void> acquire(bool write) {
        std::unique_lock lock(mutex);
        auto request = std::make_shared<Request>(Request{write});
        line.push_back(request);
        grant_locked();
        try {
            while (!request->granted)
                co_await waits.park(lock);
        } catch (...) {
            if (request->granted) {
                release_locked(write);
            } else {
                std::erase(line, request);
                grant_locked();
            }
            throw;
        }
    }
};

} // namespace rw_lock_detail

template <typename T> class ReadGuard {
public:
    explicit ReadGuard(std::shared_ptr<rw_lock_detail::State<T>> state)
        : state_(std::move(state)) {}
    ReadGuard(ReadGuard&&) noexcept = default;
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->release_locked(false);
    }

    const T& operator*() const { return state_->value; }
    const T* operator->() const { return &state_->value; }

private:
    std::shared_ptr<rw_lock_detail::State<T>> state_;
};

template <typename T> class WriteGuard {
public:
    explicit WriteGuard(std::shared_ptr<rw_lock_detail::State<T>> state)
        : state_(std::move(state)) {}
    WriteGuard(WriteGuard&&) noexcept = default;
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->release_locked(true);
    }

    T& operator*() const { return state_->value; }
    T* operator->() const { return &state_->value; }

private:
    std::shared_ptr<rw_lock_detail::State<T>> state_;
};

/// Shared by copying: every copy guards the same value.
template <typename T> class RwLock {
public:
    explicit RwLock(T initial = T{})
        : state_(std::make_shared<rw_lock_detail::State<T>>(std::move(initial))) {}

    Task<ReadGuard<T>> read() const {
        co_await state_->acquire(false);
        co_return ReadGuard<T>(state_);
    }
    Task<WriteGuard<T>> write() const {
        co_await state_->acquire(true);
        co_return WriteGuard<T>(state_);
    }

private:
    std::shared_ptr<rw_lock_detail::State<T>> state_;
};

} // namespace platform::runtime
