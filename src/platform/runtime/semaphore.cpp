/*
 * Hands out permits strictly in line order: `acquire` queues a request, `grant_locked` serves the
 * head of the line, and a dropped `Permit` returns its count and grants again. All of them work on
 * one shared state under its mutex.
 */
#include "platform/runtime/semaphore.hpp"

#include "platform/base/invariant.hpp"
#include "platform/runtime/parking_lot.hpp"

#include <algorithm>

namespace platform::runtime {

namespace {

struct Request {
    std::size_t count;
    bool granted = false;
};

} // namespace

struct Permit::Shared {
    explicit Shared(std::size_t permits) : total(permits), available(permits) {}
    const std::size_t total;
    std::mutex mutex;
    std::size_t available;
    std::deque<std::shared_ptr<Request>> line;
    ParkingLot waits;

    // The caller holds `mutex`. With 3 available and requests for 2, 2 and 1, the first is
    // granted, the second stops the loop, and the third waits although 1 is free.
    void grant_locked() {
        bool granted = false;
        while (!line.empty() && line.front()->count <= available) {
            available -= line.front()->count;
            line.front()->granted = true;
            line.pop_front();
            granted = true;
        }
        // Parked coroutines are not tied to their requests, so all wake and each checks its own
        // `granted`.
        if (granted)
            waits.wake_all();
    }

    void give_back_locked(std::size_t count) {
        available += count;
        grant_locked();
    }
};

Permit::Permit(std::shared_ptr<Shared> shared, std::size_t count)
    : shared_(std::move(shared)), count_(count) {}

// The moved-from permit is left with a null `shared_`, so its destructor gives nothing back.
Permit::Permit(Permit&& other) noexcept : shared_(std::move(other.shared_)), count_(other.count_) {}

Permit::~Permit() {
    if (!shared_)
        return;
    std::lock_guard lock(shared_->mutex);
    shared_->give_back_locked(count_);
}

Semaphore::Semaphore(std::size_t permits) : shared_(std::make_shared<Permit::Shared>(permits)) {}

Task<Permit> Semaphore::acquire(std::size_t count) const {
    // Such a request would wait for ever and hold up every request behind it.
    if (count > shared_->total)
        invariant_broken("a request for more permits than there are");
    // Keeps the state alive while this coroutine is parked, even if the semaphore goes away.
    auto shared = shared_;
    std::unique_lock lock(shared->mutex);
    auto request = std::make_shared<Request>(Request{count});
    shared->line.push_back(request);
    shared->grant_locked();
    try {
        while (!request->granted)
            co_await shared->waits.park(lock);
    } catch (...) {
        // Granted before the exception arrived: the count has already been taken from `available`
        // and no `Permit` will return it.
        if (request->granted) {
            shared->give_back_locked(count);
        } else {
            std::erase(shared->line, request);
            // The erased request may have been the head, holding up smaller ones that fit now.
            shared->grant_locked();
        }
        throw;
    }
    co_return Permit(shared, count);
}

// A snapshot; it can be above zero while a larger request waits.
std::size_t Semaphore::available() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->available;
}

} // namespace platform::runtime
