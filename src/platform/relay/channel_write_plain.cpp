/*
 * Instantiates the channel's write and close for a stream without TLS.
 */
#include "platform/relay/channel_write.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<error_code> WebSocketChannel<PlainStream>::write(ByteView message);
template asio::awaitable<void> WebSocketChannel<PlainStream>::close(CloseReason reason);

} // namespace platform::relay::websocket_channel
