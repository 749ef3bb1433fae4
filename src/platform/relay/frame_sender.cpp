#include "platform/relay/frame_sender.hpp"

namespace platform::relay {

FrameSender::FrameSender(boost::asio::any_io_executor executor, std::size_t capacity)
    : executor_(std::move(executor)), state_(std::make_shared<State>()) {
    state_->capacity = capacity;
}

bool FrameSender::send(Bytes frame) {
    if (state_->closing || state_->queue.size() >= state_->capacity)
        return false;
    state_->queue.push_back(std::move(frame));
    write_if_idle();
    return true;
}

void FrameSender::attach(std::shared_ptr<FrameChannel> channel) {
    state_->channel = std::move(channel);
    write_if_idle();
}

void FrameSender::detach() {
    state_->channel.reset();
}

void FrameSender::close(CloseReason reason) {
    if (state_->closing)
        return;
    state_->closing = reason;
    state_->queue.clear();
    write_if_idle();
}

void FrameSender::write_if_idle() {
    if (!state_->channel || state_->writing)
        return;
    state_->writing = true;
    // The task before this one has ended, or ends without waiting again.
    writer_.emplace(runtime::TaskHandle::spawn(executor_, write_all(state_)));
}

runtime::Task<void> FrameSender::write_all(std::shared_ptr<State> state) {
    // Another channel may come while one writes; the writing goes on there.
    while (state->channel) {
        const auto channel = state->channel;
        // A failed write needs nothing more here: the channel is gone, and its reader hears of
        // it.
        bool failed = false;
        while (!failed && state->channel == channel && !state->queue.empty()) {
            const Bytes frame = std::move(state->queue.front());
            state->queue.pop_front();
            failed = static_cast<bool>(co_await channel->write(frame));
        }
        if (state->channel != channel)
            continue;
        if (!failed && state->closing)
            co_await channel->close(*state->closing);
        break;
    }
    state->writing = false;
}

} // namespace platform::relay
