/*
 * Builds the server's channel over a bare TCP socket, passing null for the TLS context.
 */
#include "platform/relay/accepted_channel.hpp"

namespace platform::relay::websocket_channel {

std::shared_ptr<FrameChannel> accept_plain(tcp::socket socket, const ChannelLimits& limits) {
    return std::make_shared<AcceptedChannel<PlainStream>>(limits, nullptr, std::move(socket));
}

} // namespace platform::relay::websocket_channel
