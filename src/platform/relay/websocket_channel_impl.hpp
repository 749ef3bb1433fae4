#pragma once

// The members of `WebSocketChannel`, for the two sources that compile them.

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay::websocket_channel {

inline websocket::close_reason close_frame_of(CloseReason reason) {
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

template <typename Stream> void WebSocketChannel<Stream>::set_limits(const ChannelLimits& limits) {
    ws_.read_message_max(limits.message_size);
    ws_.binary(true);
    // The WebSocket layer keeps the time of its own handshakes and pings, so the TCP stream's own
    // expiry stays off, as the two must not both run. It pings after half its idle time.
    ws_.set_option(websocket::stream_base::timeout{limits.handshake_time, 2 * limits.keep_alive,
                                                   /*keep_alive_pings=*/true});
}

template <typename Stream>
asio::awaitable<Result<ByteView, error_code>> WebSocketChannel<Stream>::read() {
    buffer_.clear();
    auto [error, size] = co_await ws_.async_read(buffer_, as_result);
    if (error)
        co_return std::unexpected(error);
    if (!ws_.got_binary())
        co_return std::unexpected(websocket::error::bad_data_frame);
    const auto data = buffer_.cdata();
    co_return ByteView(static_cast<const Byte*>(data.data()), data.size());
}

template <typename Stream>
asio::awaitable<error_code> WebSocketChannel<Stream>::write(ByteView message) {
    auto [error, size] =
        co_await ws_.async_write(asio::buffer(message.data(), message.size()), as_result);
    co_return error;
}

template <typename Stream>
asio::awaitable<void> WebSocketChannel<Stream>::close(CloseReason reason) {
    co_await ws_.async_close(close_frame_of(reason), as_result);
}

template <typename Stream> void WebSocketChannel<Stream>::abort() {
    beast::get_lowest_layer(ws_).close();
}

} // namespace platform::relay::websocket_channel
