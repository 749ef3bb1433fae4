/*
 * Builds the client's channel for a target over TLS, moving the target and the caller's share of
 * the TLS context into it.
 */
#include "platform/relay/dialled_channel.hpp"

namespace platform::relay::websocket_channel {

std::shared_ptr<FrameChannel> dial_tls(const asio::any_io_executor& executor,
                                       std::shared_ptr<asio::ssl::context> tls, DialTarget target,
                                       const ChannelLimits& limits) {
    return std::make_shared<DialledChannel<TlsStream>>(std::move(target), limits, std::move(tls),
                                                       executor);
}

} // namespace platform::relay::websocket_channel
