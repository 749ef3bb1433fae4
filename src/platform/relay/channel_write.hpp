/*
 * Sends each message whole and ends the connection with a close frame that tells the peer why.
 */
#pragma once

// The bodies of `WebSocketChannel::write` and `close`, for the sources that compile them.

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay::websocket_channel {

// Keep each text within 123 bytes: a control frame carries at most 125, and the code takes two.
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
    // Reached only by a value outside the cases above.
    return {websocket::close_code::internal_error};
}

template <typename Stream>
asio::awaitable<error_code> WebSocketChannel<Stream>::write(ByteView message) {
    auto [error, size] =
        co_await ws_.async_write(asio::buffer(message.data(), message.size()), as_result);
    co_return error;
}

template <typename Stream>
asio::awaitable<void> WebSocketChannel<Stream>::close(CloseReason reason) {
    // The outcome is dropped, so a caller cannot tell whether the closing handshake completed.
    co_await ws_.async_close(close_frame_of(reason), as_result);
}

} // namespace platform::relay::websocket_channel
