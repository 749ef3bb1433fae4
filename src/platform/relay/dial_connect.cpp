/*
 * Resolves the target's host and connects the stream to one of the addresses found.
 */
#include "platform/relay/dialled_channel.hpp"

#include <string>

namespace platform::relay::websocket_channel {

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<error_code> connect_to(tcp::resolver& resolver, beast::tcp_stream& stream,
                                       const DialTarget& target) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto [resolve_error, endpoints] =
        co_await resolver.async_resolve(target.host, std::to_string(target.port), as_result);
    if (resolve_error)
        co_return resolve_error;
    // The endpoints are tried in turn until one accepts.
    auto [connect_error, endpoint] = co_await stream.async_connect(endpoints, as_result);
    if (connect_error)
        co_return connect_error;
    error_code ignored;
    // Small messages then leave without waiting to be merged. The connection works without the
    // option, so a failure to set it is ignored.
    stream.socket().set_option(tcp::no_delay(true), ignored);
    co_return error_code{};
}

} // namespace platform::relay::websocket_channel
