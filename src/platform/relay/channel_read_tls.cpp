/*
 * Instantiates the channel's read for a stream over TLS.
 */
#include "platform/relay/channel_read.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<Result<ByteView, error_code>> WebSocketChannel<TlsStream>::read();

} // namespace platform::relay::websocket_channel
