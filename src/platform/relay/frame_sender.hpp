#pragma once

// The frames waiting for a channel. WebSocket takes one write at a time, so frames wait in a
// queue of fixed capacity; a frame that finds it full is dropped, as a datagram would be, so
// that a slow receiver never holds its sender back.
//
// Threads: made, used and dropped on the thread that runs its executor.

#include "platform/base/bytes.hpp"
#include "platform/relay/frame_channel.hpp"
#include "platform/runtime/task_handle.hpp"

#include <deque>
#include <memory>
#include <optional>

namespace platform::relay {

class FrameSender {
public:
    FrameSender(boost::asio::any_io_executor executor, std::size_t capacity);
    FrameSender(const FrameSender&) = delete;
    FrameSender& operator=(const FrameSender&) = delete;
    /// Stops writing; the write in progress is cancelled.
    ~FrameSender() = default;

    /// Queues `frame`; false, and the frame dropped, when the queue is full or closing.
    bool send(Bytes frame);
    /// Writes what waits, and what comes, to `channel` in order.
    void attach(std::shared_ptr<FrameChannel> channel);
    /// Stops writing to the channel; what still waits stays for the next one.
    void detach();
    /// Drops what waits and closes the channel once the write in progress has ended.
    void close(CloseReason reason);
    bool closing() const { return state_->closing.has_value(); }

private:
    /// What the writing task shares with the sender; the task may end after the sender.
    struct State {
        std::size_t capacity;
        std::deque<Bytes> queue;
        std::shared_ptr<FrameChannel> channel;
        bool writing = false;
        std::optional<CloseReason> closing;
    };

    void write_if_idle();
    static runtime::Task<void> write_all(std::shared_ptr<State> state);

    boost::asio::any_io_executor executor_;
    std::shared_ptr<State> state_;
    std::optional<runtime::TaskHandle> writer_;
};

} // namespace platform::relay
