#include "platform/relay/accepted_channel.hpp"

#include <string_view>

namespace platform::relay::websocket_channel {
namespace {

/// Whether `key` is the base64 form of 16 bytes: 22 digits, the last of them with its low four
/// bits clear, and "==".
bool is_websocket_key(std::string_view key) {
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr std::string_view last_digits = "AQgw";
    if (key.size() != 24 || !key.ends_with("=="))
        return false;
    const auto body = key.substr(0, 21);
    return body.find_first_not_of(digits) == std::string_view::npos &&
           last_digits.find(key[21]) != std::string_view::npos;
}

} // namespace

template <typename Stream> asio::awaitable<error_code> AcceptedChannel<Stream>::open() {
    beast::flat_buffer buffer;
    Parser parser;
    if (const auto error = co_await read_request(buffer, parser)) {
        if (error.category() == http::make_error_code(http::error::bad_method).category() &&
            error != http::error::end_of_stream)
            co_await refuse(http::status::bad_request);
        co_return error;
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
    co_return co_await upgrade(request);
}

std::shared_ptr<FrameChannel> accept_plain(tcp::socket socket, const ChannelLimits& limits) {
    return std::make_shared<AcceptedChannel<PlainStream>>(limits, nullptr, std::move(socket));
}

std::shared_ptr<FrameChannel> accept_tls(tcp::socket socket,
                                         std::shared_ptr<asio::ssl::context> tls,
                                         const ChannelLimits& limits) {
    return std::make_shared<AcceptedChannel<TlsStream>>(limits, std::move(tls), std::move(socket));
}

} // namespace platform::relay::websocket_channel
