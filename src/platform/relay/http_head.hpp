#pragma once

// Reading the HTTP head that opens a WebSocket, for the sources of the two sides' openings.

#include "platform/relay/channel_transport.hpp"
#include "platform/relay/websocket_handshake.hpp"

#include <array>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <string>

namespace platform::relay::websocket {

/// Reads through `transport` until `parser`, a request's or an answer's, has its whole head, of
/// at most `http_head_limit` bytes; the bytes read past the head, which start the frames.
template <typename Parser>
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
boost::asio::awaitable<Result<Bytes, error_code>> read_http_head(ChannelTransport& transport,
                                                                 Parser& parser) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    parser.header_limit(static_cast<std::uint32_t>(http_head_limit));
    std::string head;
    std::array<Byte, 1024> chunk;
    for (;;) {
        const auto size = co_await transport.read_some(chunk);
        if (!size)
            co_return std::unexpected(size.error());
        head.append(reinterpret_cast<const char*>(chunk.data()), *size);
        error_code error;
        // The parser takes nothing until the head is whole, and then the head alone.
        const auto used = parser.put(boost::asio::buffer(head), error);
        if (error == boost::beast::http::error::need_more)
            continue;
        if (error)
            co_return std::unexpected(error);
        const auto rest = as_bytes(std::string_view(head).substr(used));
        co_return Bytes(rest.begin(), rest.end());
    }
}

} // namespace platform::relay::websocket
