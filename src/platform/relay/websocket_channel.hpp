#pragma once

// The WebSocket code behind `FrameChannel`, seen only by this folder's channel sources. Its
// templates are heavy to compile: each stream's common part is compiled once, in
// websocket_channel_plain.cpp and websocket_channel_tls.cpp, and each side's opening in a
// source of its own, so that no source takes long and a change to one side rebuilds only it.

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

/// What both sides do once the connection is open; `open` is each side's own. Its members are
/// defined out of the class, so that sources other than the two that compile them do not.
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

    asio::awaitable<Result<ByteView, error_code>> read() override;
    asio::awaitable<error_code> write(ByteView message) override;
    asio::awaitable<void> close(CloseReason reason) override;
    void abort() override;

protected:
    std::shared_ptr<asio::ssl::context> tls_; // before the stream, which uses it to its end
    websocket::stream<Stream> ws_;

private:
    void set_limits(const ChannelLimits& limits);

    beast::flat_buffer buffer_;
};

extern template class WebSocketChannel<PlainStream>;
extern template class WebSocketChannel<TlsStream>;

/// A channel on a socket the server accepted, and one a client dials; each defined in a source
/// of its own per stream.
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
