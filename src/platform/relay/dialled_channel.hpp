#pragma once

// The client's side of the opening: resolving, the TCP connection, TLS, and the upgrade.

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay::websocket {

class DialledChannel final : public WebSocketChannel {
public:
    DialledChannel(DialTarget target, const ChannelLimits& limits,
                   std::shared_ptr<boost::asio::ssl::context> tls,
                   const boost::asio::any_io_executor& executor);

    boost::asio::awaitable<error_code> open() override;
    void abort() override;

private:
    /// Resolves the target's host and connects to one of its addresses.
    boost::asio::awaitable<error_code> connect();
    boost::asio::awaitable<error_code> upgrade();

    boost::asio::ip::tcp::resolver resolver_;
    DialTarget target_;
};

} // namespace platform::relay::websocket
