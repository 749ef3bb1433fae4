/*
 * Builds the client's channel for a target over bare TCP, passing null for the TLS context, and
 * returns it as a FrameChannel.
 */
#include "platform/relay/dialled_channel.hpp"

namespace platform::relay::websocket_channel {

std::shared_ptr<FrameChannel> dial_plain(const asio::any_io_executor& executor, DialTarget target,
                                         const ChannelLimits& limits) {
    return std::make_shared<DialledChannel<PlainStream>>(std::move(target), limits, nullptr,
                                                         executor);
}

} // namespace platform::relay::websocket_channel
