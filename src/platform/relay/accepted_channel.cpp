/*
 * Performs the server's half of a WebSocket opening: it secures the transport, reads the request
 * head, checks it, and writes either the upgrade answer or a refusal. Each failure ends open()
 * with an error code, and opened() is called only after the answer was written without error.
 */
#include "platform/relay/accepted_channel.hpp"

#include "platform/relay/http_head.hpp"

#include <boost/beast/http/empty_body.hpp>

namespace platform::relay::websocket {

namespace http = boost::beast::http;

boost::asio::awaitable<error_code> AcceptedChannel::open() {
    start_opening();
    if (const auto error = co_await transport().secure_as_server())
        co_return error;
    http::request_parser<http::empty_body> parser;
    const auto early = co_await read_http_head(transport(), parser);
    if (!early) {
        // A request that does not parse is answered; a connection that ends, or TLS that
        // fails, is not.
        if (early.error().category() == http::make_error_code(http::error::need_more).category() &&
            early.error() != http::error::end_of_stream)
            co_await refuse(400);
        co_return early.error();
    }
    const auto& request = parser.get();
    // Beast gives an empty string for a missing field, so the check sees absent and empty values
    // alike; for Host only its presence is passed on.
    const auto fault = check_upgrade_request({
        .is_get = request.method() == http::verb::get,
        .http_version = request.version(),
        .has_host = request.count(http::field::host) > 0,
        .connection = request[http::field::connection],
        .upgrade = request[http::field::upgrade],
        .key = request[http::field::sec_websocket_key],
        .websocket_version = request[http::field::sec_websocket_version],
    });
    if (fault) {
        co_await refuse(refusal_status(*fault));
        // The caller gets the precise fault, while the peer is told only the status derived from
        // it.
        co_return *fault;
    }
    const auto answer = upgrade_answer(request[http::field::sec_websocket_key]);
    if (const auto error = co_await transport().write(as_bytes(answer)))
        co_return error;
    opened(*early);
    co_return error_code{};
}

boost::asio::awaitable<void> AcceptedChannel::refuse(unsigned status) {
    const auto answer = refusal_answer(status);
    // The write's result is dropped because open() already has the error it will return.
    co_await transport().write(as_bytes(answer));
}

} // namespace platform::relay::websocket
