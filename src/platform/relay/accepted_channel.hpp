#pragma once

// The server's side of the opening: TLS, the HTTP request, and the upgrade or a refusal.

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay::websocket {

class AcceptedChannel final : public WebSocketChannel {
public:
    AcceptedChannel(const ChannelLimits& limits, std::unique_ptr<ChannelTransport> transport)
        : WebSocketChannel(Role::Server, limits, std::move(transport)) {}

    boost::asio::awaitable<error_code> open() override;

private:
    /// A short answer to a request that opens no WebSocket; the connection then closes.
    boost::asio::awaitable<void> refuse(unsigned status);
};

} // namespace platform::relay::websocket
