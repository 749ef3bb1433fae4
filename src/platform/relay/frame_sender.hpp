#pragma once

// The frames waiting for a channel. WebSocket takes one write at a time, so frames wait in a
// queue of fixed capacity; a frame that finds it full is dropped, as a datagram would be, so
// that a slow receiver never holds its sender back.
//
// Threads: made, used and dropped on the thread that runs its executor.

#include "platform/base/bytes.hpp"
#include "platform/relay/frame_channel.hpp"

#include <deque>
#include <memory>
#include <optional>

namespace platform::relay {

class FrameSender : public std::enable_shared_from_this<FrameSender> {
public:
    FrameSender(boost::asio::any_io_executor executor, std::size_t capacity);

    /// Queues `frame`; false, and the frame dropped, when the queue is full or closing.
    bool send(Bytes frame);
    /// Writes what waits, and what comes, to `channel` in order.
    void attach(std::shared_ptr<FrameChannel> channel);
    /// Stops writing to the channel; what still waits stays for the next one.
    void detach();
    /// Drops what waits and closes the channel once the write in progress has ended.
    void close(CloseReason reason);
    bool closing() const { return closing_.has_value(); }

private:
    void write_if_idle();
    /// `keep_alive` holds this sender until the last write has ended.
    boost::asio::awaitable<void> write_all(std::shared_ptr<FrameSender> keep_alive,
                                           std::shared_ptr<FrameChannel> channel);

    boost::asio::any_io_executor executor_;
    std::size_t capacity_;
    std::deque<Bytes> queue_;
    std::shared_ptr<FrameChannel> channel_;
    bool writing_ = false;
    std::optional<CloseReason> closing_;
};

} // namespace platform::relay
