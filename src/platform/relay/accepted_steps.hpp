#pragma once

// The bodies of the server's steps of the opening, for the sources that compile them.

#include "platform/relay/accepted_channel.hpp"

namespace platform::relay::websocket_channel {

/// The largest HTTP request header the server reads before it upgrades or refuses.
constexpr std::uint32_t request_header_limit = 8 * 1024;

// The buffer and the parser belong to `open`, which awaits this at once.
template <typename Stream>
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<error_code> AcceptedChannel<Stream>::read_request(beast::flat_buffer& buffer,
                                                                  Parser& parser) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto& ws = this->ws_;
    if constexpr (is_tls<Stream>) {
        auto [error] =
            co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, as_result);
        if (error)
            co_return error;
    }
    parser.header_limit(request_header_limit);
    auto [error, size] =
        co_await http::async_read_header(ws.next_layer(), buffer, parser, as_result);
    co_return error;
}

// The request belongs to `open`, which awaits this at once.
template <typename Stream>
asio::awaitable<error_code>
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
AcceptedChannel<Stream>::upgrade(const http::request<http::empty_body>& request) {
    auto& ws = this->ws_;
    // The answer names no software and no version, which would tell an attacker which faults
    // to try. The WebSocket layer adds its own name and version unless a value is there.
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& answer) { answer.set(http::field::server, "relay"); }));
    auto [error] = co_await ws.async_accept(request, as_result);
    co_return error;
}

template <typename Stream>
asio::awaitable<void> AcceptedChannel<Stream>::refuse(http::status status) {
    http::response<http::string_body> answer{status, 11};
    answer.set(http::field::content_type, "text/plain");
    answer.set(http::field::upgrade, "websocket");
    answer.keep_alive(false);
    answer.body() = "This server relays WebSocket connections only.\n";
    answer.prepare_payload();
    co_await http::async_write(this->ws_.next_layer(), answer, as_result);
}

} // namespace platform::relay::websocket_channel
