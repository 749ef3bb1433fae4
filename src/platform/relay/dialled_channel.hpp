#pragma once

// The client's side of the opening: resolving, connecting, TLS with verification and the
// upgrade, for the two sources that compile it, one per stream.

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay::websocket_channel {

template <typename Stream> class DialledChannel final : public WebSocketChannel<Stream> {
public:
    DialledChannel(DialTarget target, const ChannelLimits& limits,
                   std::shared_ptr<asio::ssl::context> tls, const asio::any_io_executor& executor)
        : WebSocketChannel<Stream>(limits, std::move(tls), executor),
          resolver_(this->ws_.get_executor()), target_(std::move(target)) {}

    asio::awaitable<error_code> open() override {
        auto& ws = this->ws_;
        auto [resolve_error, endpoints] =
            co_await resolver_.async_resolve(target_.host, std::to_string(target_.port), as_result);
        if (resolve_error)
            co_return resolve_error;
        auto& tcp_layer = beast::get_lowest_layer(ws);
        auto [connect_error, endpoint] = co_await tcp_layer.async_connect(endpoints, as_result);
        if (connect_error)
            co_return connect_error;
        error_code ignored;
        tcp_layer.socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (is_tls<Stream>) {
            if (auto error = prepare_tls(ws.next_layer()))
                co_return error;
            auto [error] =
                co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, as_result);
            if (error)
                co_return error;
        }
        auto [error] = co_await ws.async_handshake(target_.host_header, target_.target, as_result);
        co_return error;
    }

    void abort() override {
        resolver_.cancel();
        WebSocketChannel<Stream>::abort();
    }

private:
    /// The server name for virtual hosts (only a domain is sent, as TLS says), and the check of
    /// the certificate's chain and of its name against the host.
    error_code prepare_tls(TlsStream& tls) {
        if (target_.host_is_domain &&
            SSL_set_tlsext_host_name(tls.native_handle(), target_.host.c_str()) != 1)
            return error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
        tls.set_verify_mode(asio::ssl::verify_peer);
        tls.set_verify_callback(asio::ssl::host_name_verification(target_.host));
        return {};
    }

    tcp::resolver resolver_;
    DialTarget target_;
};

} // namespace platform::relay::websocket_channel
