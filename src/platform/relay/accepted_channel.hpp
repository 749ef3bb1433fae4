#pragma once

// The server's side of the opening: TLS, the HTTP request and the upgrade, for the two sources
// that compile it, one per stream.

#include "platform/relay/websocket_channel.hpp"

#include <string_view>

namespace platform::relay::websocket_channel {

/// The largest HTTP request header the server reads before it upgrades or refuses.
constexpr std::uint32_t request_header_limit = 8 * 1024;

/// Whether `key` is the base64 form of 16 bytes: 22 digits, the last of them with its low four
/// bits clear, and "==".
inline bool is_websocket_key(std::string_view key) {
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr std::string_view last_digits = "AQgw";
    if (key.size() != 24 || !key.ends_with("=="))
        return false;
    const auto body = key.substr(0, 21);
    return body.find_first_not_of(digits) == std::string_view::npos &&
           last_digits.find(key[21]) != std::string_view::npos;
}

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
        const auto& request = parser.get();
        if (!websocket::is_upgrade(request)) {
            co_await refuse(http::status::upgrade_required);
            co_return websocket::error::no_connection_upgrade;
        }
        if (!is_websocket_key(request[http::field::sec_websocket_key])) {
            co_await refuse(http::status::bad_request);
            co_return websocket::error::bad_sec_key;
        }
        // The answer names no software and no version, which would tell an attacker which faults
        // to try. The WebSocket layer adds its own name and version unless a value is there.
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& answer) { answer.set(http::field::server, "relay"); }));
        auto [accept_error] = co_await ws.async_accept(request, as_result);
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

} // namespace platform::relay::websocket_channel
