/*
 * Reads one whole WebSocket message into the channel's buffer and returns a view of it, refusing
 * text messages.
 */
#pragma once

// The body of `WebSocketChannel::read`, for the sources that compile it.

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay::websocket_channel {

template <typename Stream>
asio::awaitable<Result<ByteView, error_code>> WebSocketChannel<Stream>::read() {
    // The view returned last time points into this buffer, so it ends here.
    buffer_.clear();
    auto [error, size] = co_await ws_.async_read(buffer_, as_result);
    if (error)
        co_return std::unexpected(error);
    if (!ws_.got_binary())
        co_return std::unexpected(websocket::error::bad_data_frame);
    const auto data = buffer_.cdata();
    co_return ByteView(static_cast<const Byte*>(data.data()), data.size());
}

} // namespace platform::relay::websocket_channel
