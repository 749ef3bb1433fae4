#pragma once

// The client's side of the opening: resolving, connecting, TLS with verification and the
// upgrade. `open` is compiled in dialled_channel.cpp, and each of its steps in a source of its
// own: dial_connect.cpp, dial_tls.cpp, and dial_upgrade_*.cpp from dialled_steps.hpp.

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay::websocket_channel {

/// Resolves the target's host and connects `stream` to one of its addresses. Both belong to a
/// channel whose `open` awaits this at once.
asio::awaitable<error_code> connect_to(tcp::resolver& resolver, beast::tcp_stream& stream,
                                       const DialTarget& target);

template <typename Stream> class DialledChannel final : public WebSocketChannel<Stream> {
public:
    DialledChannel(DialTarget target, const ChannelLimits& limits,
                   std::shared_ptr<asio::ssl::context> tls, const asio::any_io_executor& executor)
        : WebSocketChannel<Stream>(limits, std::move(tls), executor),
          resolver_(this->ws_.get_executor()), target_(std::move(target)) {}

    asio::awaitable<error_code> open() override;

    void abort() override {
        resolver_.cancel();
        WebSocketChannel<Stream>::abort();
    }

private:
    /// The TLS handshake, with the server name and the checks of the certificate.
    asio::awaitable<error_code> secure();
    asio::awaitable<error_code> upgrade();

    tcp::resolver resolver_;
    DialTarget target_;
};

/// Only a channel over TLS secures its connection (dial_tls.cpp).
template <> asio::awaitable<error_code> DialledChannel<TlsStream>::secure();

} // namespace platform::relay::websocket_channel
