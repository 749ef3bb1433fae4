#pragma once

// The body of the client's upgrade, for the sources that compile it.

#include "platform/relay/dialled_channel.hpp"

namespace platform::relay::websocket_channel {

template <typename Stream> asio::awaitable<error_code> DialledChannel<Stream>::upgrade() {
    auto [error] =
        co_await this->ws_.async_handshake(target_.host_header, target_.target, as_result);
    co_return error;
}

} // namespace platform::relay::websocket_channel
