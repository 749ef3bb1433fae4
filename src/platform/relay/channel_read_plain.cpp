/*
 * Instantiates the channel's read for a stream without TLS.
 */
#include "platform/relay/channel_read.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<Result<ByteView, error_code>> WebSocketChannel<PlainStream>::read();

} // namespace platform::relay::websocket_channel
