#pragma once

// The server's side of the opening: TLS, the HTTP request and the upgrade. `open` is compiled in
// accepted_channel.cpp; each of its steps for each stream in a source of its own
// (accept_request_tls.cpp and so on), from accepted_steps.hpp.

#include "platform/relay/websocket_channel.hpp"

namespace platform::relay::websocket_channel {

template <typename Stream> class AcceptedChannel final : public WebSocketChannel<Stream> {
public:
    using WebSocketChannel<Stream>::WebSocketChannel;

    asio::awaitable<error_code> open() override;

private:
    using Parser = http::request_parser<http::empty_body>;

    /// The TLS handshake, over TLS, and the request's header.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    asio::awaitable<error_code> read_request(beast::flat_buffer& buffer, Parser& parser);
    /// Answers the upgrade, which opens the WebSocket.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    asio::awaitable<error_code> upgrade(const http::request<http::empty_body>& request);
    /// A short answer to a request that is no WebSocket upgrade; the connection then closes.
    asio::awaitable<void> refuse(http::status status);
};

} // namespace platform::relay::websocket_channel
