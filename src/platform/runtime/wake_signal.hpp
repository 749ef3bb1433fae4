#pragma once

#include "platform/runtime/parking_lot.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::runtime {

/// A wake-up for every task that waits on it at the moment of the wake, and for no later one:
/// nothing is remembered, so a wake while nobody waits is lost. Copies share one signal; any
/// thread may wait or wake.
class WakeSignal {
public:
    WakeSignal() : state_(std::make_shared<State>()) {}

    /// Returns at the next wake.
    Task<void> wait() const {
        auto state = state_;
        std::unique_lock lock(state->mutex);
        const auto seen = state->wakes;
        while (state->wakes == seen)
            co_await state->waits.park(lock);
    }

    void wake_all() const {
        std::lock_guard lock(state_->mutex);
        ++state_->wakes;
        state_->waits.wake_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::uint64_t wakes = 0;
        ParkingLot waits;
    };
    std::shared_ptr<State> state_;
};

} // namespace platform::runtime
