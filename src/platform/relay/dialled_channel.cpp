/*
 * Opens a WebSocket from the client's side in a fixed order: resolve, connect, secure, upgrade.
 * The first step that fails ends the opening with its error. Each step works on the same
 * transport, whose socket is connected first, then secured, then used for the HTTP exchange.
 */
#include "platform/relay/dialled_channel.hpp"

#include "platform/relay/http_head.hpp"

#include <boost/asio/connect.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <string>

namespace platform::relay::websocket {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

// The transport wraps a socket that is not connected yet; connect() does that later, in place. A
// null context gives plain TCP.
DialledChannel::DialledChannel(DialTarget target, const ChannelLimits& limits,
                               std::shared_ptr<asio::ssl::context> tls,
                               const asio::any_io_executor& executor)
    : WebSocketChannel(Role::Client, limits, make_transport(tcp::socket(executor), std::move(tls))),
      resolver_(executor), target_(std::move(target)) {}

asio::awaitable<error_code> DialledChannel::open() {
    start_opening();
    if (const auto error = co_await connect())
        co_return error;
    if (const auto error = co_await transport().secure_as_client(target_))
        co_return error;
    co_return co_await upgrade();
}

void DialledChannel::abort() {
    // A name lookup is no operation on the socket, so it has to be cancelled separately.
    resolver_.cancel();
    WebSocketChannel::abort();
}

asio::awaitable<error_code> DialledChannel::connect() {
    auto [resolve_error, endpoints] =
        co_await resolver_.async_resolve(target_.host, std::to_string(target_.port), as_result);
    if (resolve_error)
        co_return resolve_error;
    auto& socket = transport().socket();
    auto [connect_error, endpoint] = co_await asio::async_connect(socket, endpoints, as_result);
    if (connect_error)
        co_return connect_error;
    error_code ignored;
    // Lets small frames leave at once; the channel works without it, so a failure is ignored.
    socket.set_option(tcp::no_delay(true), ignored);
    co_return error_code{};
}

asio::awaitable<error_code> DialledChannel::upgrade() {
    // One key serves both the request and the check of its answer, so it must live until the check
    // is done.
    const auto key = new_websocket_key();
    const auto request = upgrade_request(target_.host_header, target_.target, key);
    if (const auto error = co_await transport().write(as_bytes(request)))
        co_return error;
    http::response_parser<http::empty_body> parser;
    const auto early = co_await read_http_head(transport(), parser);
    if (!early)
        co_return early.error();
    const auto& answer = parser.get();
    if (const auto fault =
            check_upgrade_answer({.status = answer.result_int(),
                                  .connection = answer[http::field::connection],
                                  .upgrade = answer[http::field::upgrade],
                                  .accept = answer[http::field::sec_websocket_accept]},
                                 key))
        co_return *fault;
    // A server may send frames right behind its answer, so what the head's reader returned is
    // passed on, not dropped.
    opened(*early);
    co_return error_code{};
}

} // namespace platform::relay::websocket
