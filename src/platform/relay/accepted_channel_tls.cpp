/*
 * Builds the server's channel over TLS, moving the accepted socket and the caller's share of the
 * TLS context into it.
 */
#include "platform/relay/accepted_channel.hpp"

namespace platform::relay::websocket_channel {

std::shared_ptr<FrameChannel> accept_tls(tcp::socket socket,
                                         std::shared_ptr<asio::ssl::context> tls,
                                         const ChannelLimits& limits) {
    return std::make_shared<AcceptedChannel<TlsStream>>(limits, std::move(tls), std::move(socket));
}

} // namespace platform::relay::websocket_channel
