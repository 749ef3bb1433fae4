/*
 * Joins a sending and a receiving stream through one shared, bounded queue of bytes. Each half
 * parks its coroutine while it can make no progress, and each change that could help the other
 * side wakes that side's waiters. The end flags decide what a waiter gets when it stops waiting:
 * bytes, a clean end or an error.
 */
#include "support/byte_pipe.hpp"

#include "platform/runtime/parking_lot.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

namespace test_support {
namespace {

using platform::Result;
using platform::runtime::StreamError;
using platform::runtime::Task;
namespace stream_error = platform::runtime::stream_error;

// Owned jointly by both halves, so it lasts until the later one is gone. The mutex guards the
// queue and the three flags; the capacity never changes.
struct PipeState {
    explicit PipeState(std::size_t limit) : capacity(limit) {}
    std::mutex mutex;
    const std::size_t capacity;
    std::deque<platform::Byte> bytes;
    bool finished = false;
    bool sender_gone = false;
    bool receiver_gone = false;
    platform::runtime::ParkingLot readers;
    platform::runtime::ParkingLot writers;
};

class PipeSend : public platform::runtime::SendStream {
public:
    explicit PipeSend(std::shared_ptr<PipeState> state) : state_(std::move(state)) {}
    // Runs after a finished stream too. That does no harm, as the reader tests `finished` before
    // it reports a broken pipe.
    ~PipeSend() override {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
        state_->readers.wake_all();
    }

    Task<Result<std::size_t, StreamError>> write(platform::ByteView bytes) override {
        // The coroutine holds its own reference, so the mutex and queue outlive the lock even if
        // this half is destroyed while it is parked.
        auto state = state_;
        std::unique_lock lock(state->mutex);
        // Tested again after each wake, since wake_all may rouse several writers for the same free
        // space.
        while (!state->receiver_gone && !state->finished &&
               state->bytes.size() >= state->capacity) {
            co_await state->writers.park(lock);
        }
        if (state->receiver_gone)
            co_return std::unexpected(stream_error::BrokenPipe{});
        if (state->finished)
            co_return std::unexpected(stream_error::Failed{"stream finished"});
        // May take only part: with capacity 8, 6 bytes queued and 5 offered, it takes 2, and the
        // caller must write the other 3 again.
        const std::size_t taken = std::min(bytes.size(), state->capacity - state->bytes.size());
        state->bytes.insert(state->bytes.end(), bytes.begin(), bytes.begin() + taken);
        state->readers.wake_all();
        co_return taken;
    }

    Task<Result<void, StreamError>> flush() override { co_return Result<void, StreamError>{}; }

    Task<Result<void, StreamError>> finish() override {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            co_return std::unexpected(stream_error::Failed{"stream finished"});
        state_->finished = true;
        state_->readers.wake_all();
        co_return Result<void, StreamError>{};
    }

private:
    std::shared_ptr<PipeState> state_;
};

class PipeRecv : public platform::runtime::RecvStream {
public:
    explicit PipeRecv(std::shared_ptr<PipeState> state) : state_(std::move(state)) {}
    ~PipeRecv() override {
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->writers.wake_all();
    }

    Task<Result<std::size_t, StreamError>> read(std::span<platform::Byte> buffer) override {
        auto state = state_;
        std::unique_lock lock(state->mutex);
        // Queued bytes come first: a reader gets them even after the sender has finished or gone,
        // and only then the end or the error.
        while (state->bytes.empty() && !state->finished && !state->sender_gone) {
            co_await state->readers.park(lock);
        }
        if (state->bytes.empty()) {
            if (state->finished)
                co_return 0;
            co_return std::unexpected(stream_error::BrokenPipe{});
        }
        // With 6 bytes queued and room for 4, it hands over 4 and leaves 2 for the next read.
        const std::size_t taken = std::min(buffer.size(), state->bytes.size());
        std::copy_n(state->bytes.begin(), taken, buffer.begin());
        state->bytes.erase(state->bytes.begin(), state->bytes.begin() + taken);
        // Taking bytes made room, which a parked writer may be waiting for.
        state->writers.wake_all();
        co_return taken;
    }

private:
    std::shared_ptr<PipeState> state_;
};

} // namespace

std::pair<std::unique_ptr<platform::runtime::SendStream>,
          std::unique_ptr<platform::runtime::RecvStream>>
make_byte_pipe(std::size_t capacity) {
    auto state = std::make_shared<PipeState>(capacity);
    return {std::make_unique<PipeSend>(state), std::make_unique<PipeRecv>(state)};
}

} // namespace test_support
