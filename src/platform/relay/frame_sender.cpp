#include "platform/relay/frame_sender.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace platform::relay {

FrameSender::FrameSender(boost::asio::any_io_executor executor, std::size_t capacity)
    : executor_(std::move(executor)), capacity_(capacity) {}

bool FrameSender::send(Bytes frame) {
    if (closing_ || queue_.size() >= capacity_)
        return false;
    queue_.push_back(std::move(frame));
    write_if_idle();
    return true;
}

void FrameSender::attach(std::shared_ptr<FrameChannel> channel) {
    channel_ = std::move(channel);
    write_if_idle();
}

void FrameSender::detach() {
    channel_.reset();
}

void FrameSender::close(CloseReason reason) {
    if (closing_)
        return;
    closing_ = reason;
    queue_.clear();
    write_if_idle();
}

void FrameSender::write_if_idle() {
    if (!channel_ || writing_)
        return;
    writing_ = true;
    boost::asio::co_spawn(executor_, write_all(shared_from_this(), channel_),
                          boost::asio::detached);
}

boost::asio::awaitable<void>
FrameSender::write_all([[maybe_unused]] std::shared_ptr<FrameSender> keep_alive,
                       std::shared_ptr<FrameChannel> channel) {
    // A failed write needs nothing more here: the channel is gone, and its reader hears of it.
    bool failed = false;
    while (!failed && channel_ == channel && !queue_.empty()) {
        const Bytes frame = std::move(queue_.front());
        queue_.pop_front();
        failed = static_cast<bool>(co_await channel->write(frame));
    }
    if (!failed && closing_ && channel_ == channel)
        co_await channel->close(*closing_);
    writing_ = false;
    // Another channel may have come while the old one wrote its last frame.
    if (channel_ != channel && !closing_)
        write_if_idle();
}

} // namespace platform::relay
