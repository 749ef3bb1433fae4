#include "platform/relay/frame_channel.hpp"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <string_view>
#include <type_traits>

namespace platform::relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

/// The largest HTTP request header the server reads before it upgrades or refuses.
constexpr std::uint32_t request_header_limit = 8 * 1024;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

template <typename Stream> constexpr bool is_tls = std::is_same_v<Stream, TlsStream>;

websocket::close_reason close_frame_of(CloseReason reason) {
    switch (reason) {
    case CloseReason::Refused:
        return {websocket::close_code::policy_error, "key proof refused"};
    case CloseReason::Replaced:
        return {websocket::close_code::normal, "replaced by a newer connection with the same key"};
    case CloseReason::Full:
        return {websocket::close_code::try_again_later, "too many clients"};
    case CloseReason::ProtocolViolation:
        return {websocket::close_code::protocol_error, "not a relay frame"};
    case CloseReason::ShuttingDown:
        return {websocket::close_code::going_away, "the relay is shutting down"};
    }
    return {websocket::close_code::internal_error};
}

/// What both sides do once the connection is open; `open` is each side's own.
template <typename Stream> class WebSocketChannel : public FrameChannel {
public:
    /// Over TLS, on `lower` (a socket or an executor) with `tls`, which the channel keeps as
    /// long as its stream uses it.
    template <typename Lower>
    requires is_tls<Stream> WebSocketChannel(const ChannelLimits& limits,
                                             std::shared_ptr<asio::ssl::context> tls, Lower&& lower)
        : tls_(std::move(tls)), ws_(std::forward<Lower>(lower), *tls_) {
        set_limits(limits);
    }
    template <typename Lower>
    requires(!is_tls<Stream>) WebSocketChannel(const ChannelLimits& limits,
                                               std::shared_ptr<asio::ssl::context>, Lower&& lower)
        : ws_(std::forward<Lower>(lower)) {
        set_limits(limits);
    }

    void set_limits(const ChannelLimits& limits) {
        ws_.read_message_max(limits.message_size);
        ws_.binary(true);
        // The WebSocket layer keeps the time of its own handshakes and pings, so the TCP
        // stream's own expiry stays off, as the two must not both run. It pings after half its
        // idle time.
        ws_.set_option(websocket::stream_base::timeout{limits.handshake_time, 2 * limits.keep_alive,
                                                       /*keep_alive_pings=*/true});
    }

    asio::awaitable<Result<ByteView, error_code>> read() override {
        buffer_.clear();
        auto [error, size] = co_await ws_.async_read(buffer_, as_result);
        if (error)
            co_return std::unexpected(error);
        if (!ws_.got_binary())
            co_return std::unexpected(websocket::error::bad_data_frame);
        const auto data = buffer_.cdata();
        co_return ByteView(static_cast<const Byte*>(data.data()), data.size());
    }

    asio::awaitable<error_code> write(ByteView message) override {
        auto [error, size] =
            co_await ws_.async_write(asio::buffer(message.data(), message.size()), as_result);
        co_return error;
    }

    asio::awaitable<void> close(CloseReason reason) override {
        co_await ws_.async_close(close_frame_of(reason), as_result);
    }

    void abort() override { beast::get_lowest_layer(ws_).close(); }

protected:
    std::shared_ptr<asio::ssl::context> tls_; // before the stream, which uses it to its end
    websocket::stream<Stream> ws_;

private:
    beast::flat_buffer buffer_;
};

template <typename Stream> class AcceptedChannel final : public WebSocketChannel<Stream> {
public:
    using WebSocketChannel<Stream>::WebSocketChannel;

    asio::awaitable<error_code> open() override {
        auto& ws = this->ws_;
        if constexpr (is_tls<Stream>) {
            auto [error] =
                co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, as_result);
            if (error)
                co_return error;
        }
        beast::flat_buffer buffer;
        http::request_parser<http::empty_body> parser;
        parser.header_limit(request_header_limit);
        auto [read_error, size] =
            co_await http::async_read_header(ws.next_layer(), buffer, parser, as_result);
        if (read_error) {
            if (read_error.category() ==
                    http::make_error_code(http::error::bad_method).category() &&
                read_error != http::error::end_of_stream)
                co_await refuse(http::status::bad_request);
            co_return read_error;
        }
        if (!websocket::is_upgrade(parser.get())) {
            co_await refuse(http::status::upgrade_required);
            co_return websocket::error::no_connection_upgrade;
        }
        auto [accept_error] = co_await ws.async_accept(parser.get(), as_result);
        co_return accept_error;
    }

private:
    /// A short answer to a request that is no WebSocket upgrade; the connection then closes.
    asio::awaitable<void> refuse(http::status status) {
        http::response<http::string_body> answer{status, 11};
        answer.set(http::field::content_type, "text/plain");
        answer.set(http::field::upgrade, "websocket");
        answer.keep_alive(false);
        answer.body() = "This server relays WebSocket connections only.\n";
        answer.prepare_payload();
        co_await http::async_write(this->ws_.next_layer(), answer, as_result);
    }
};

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

} // namespace

void abort_at(asio::steady_timer& deadline, const std::shared_ptr<FrameChannel>& channel) {
    deadline.async_wait([weak = std::weak_ptr(channel)](error_code error) {
        if (auto open = weak.lock(); open && !error)
            open->abort();
    });
}

std::shared_ptr<FrameChannel> make_accepted_channel(tcp::socket socket,
                                                    std::shared_ptr<asio::ssl::context> tls,
                                                    const ChannelLimits& limits) {
    if (tls)
        return std::make_shared<AcceptedChannel<TlsStream>>(limits, std::move(tls),
                                                            std::move(socket));
    return std::make_shared<AcceptedChannel<PlainStream>>(limits, nullptr, std::move(socket));
}

std::shared_ptr<FrameChannel> make_dialled_channel(const asio::any_io_executor& executor,
                                                   std::shared_ptr<asio::ssl::context> tls,
                                                   DialTarget target, const ChannelLimits& limits) {
    if (tls)
        return std::make_shared<DialledChannel<TlsStream>>(std::move(target), limits,
                                                           std::move(tls), executor);
    return std::make_shared<DialledChannel<PlainStream>>(std::move(target), limits, nullptr,
                                                         executor);
}

} // namespace platform::relay
