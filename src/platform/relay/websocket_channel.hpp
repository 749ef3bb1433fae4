#pragma once

// The WebSocket code behind `FrameChannel`, seen only by this folder's channel sources. Its
// templates are heavy to compile, so each step of a channel that runs an operation of the
// WebSocket, HTTP or TLS layer is declared here and its body compiled once for each stream, in
// a source of its own named after the step and the stream (channel_read_tls.cpp and so on),
// which instantiates it explicitly. No source then takes long to compile, and a change to one
// step rebuilds only it.

#include "platform/relay/frame_channel.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <memory>
#include <type_traits>

namespace platform::relay::websocket_channel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <typename Stream> constexpr bool is_tls = std::is_same_v<Stream, TlsStream>;

/// What both sides do once the connection is open; `open` is each side's own.
template <typename Stream> class WebSocketChannel : public FrameChannel {
public:
    /// Over TLS, on `lower` (a socket or an executor) with `tls`, which the channel keeps as
    /// long as its stream uses it.
    template <typename Lower>
        requires is_tls<Stream>
    WebSocketChannel(const ChannelLimits& limits, std::shared_ptr<asio::ssl::context> tls,
                     Lower&& lower)
        : tls_(std::move(tls)), ws_(std::forward<Lower>(lower), *tls_) {
        set_limits(limits);
    }
    template <typename Lower>
        requires(!is_tls<Stream>)
    WebSocketChannel(const ChannelLimits& limits, std::shared_ptr<asio::ssl::context>,
                     Lower&& lower)
        : ws_(std::forward<Lower>(lower)) {
        set_limits(limits);
    }

    // In channel_read_*.cpp and channel_write_*.cpp.
    asio::awaitable<Result<ByteView, error_code>> read() override;
    asio::awaitable<error_code> write(ByteView message) override;
    asio::awaitable<void> close(CloseReason reason) override;

    void abort() override { beast::get_lowest_layer(ws_).close(); }

protected:
    std::shared_ptr<asio::ssl::context> tls_; // before the stream, which uses it to its end
    websocket::stream<Stream> ws_;

private:
    void set_limits(const ChannelLimits& limits) {
        ws_.read_message_max(limits.message_size);
        ws_.binary(true);
        // The WebSocket layer keeps the time of its own handshakes and pings, so the TCP
        // stream's own expiry stays off, as the two must not both run. It pings after half its
        // idle time.
        ws_.set_option(websocket::stream_base::timeout{limits.handshake_time, 2 * limits.keep_alive,
                                                       /*keep_alive_pings=*/true});
    }

    beast::flat_buffer buffer_;
};

/// A channel on a socket the server accepted, and one a client dials (accepted_channel.cpp and
/// dialled_channel.cpp).
std::shared_ptr<FrameChannel> accept_plain(tcp::socket socket, const ChannelLimits& limits);
std::shared_ptr<FrameChannel> accept_tls(tcp::socket socket,
                                         std::shared_ptr<asio::ssl::context> tls,
                                         const ChannelLimits& limits);
std::shared_ptr<FrameChannel> dial_plain(const asio::any_io_executor& executor, DialTarget target,
                                         const ChannelLimits& limits);
std::shared_ptr<FrameChannel> dial_tls(const asio::any_io_executor& executor,
                                       std::shared_ptr<asio::ssl::context> tls, DialTarget target,
                                       const ChannelLimits& limits);

} // namespace platform::relay::websocket_channel
