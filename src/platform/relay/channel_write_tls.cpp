/*
 * Instantiates the channel's write and close for a stream over TLS.
 */
#include "platform/relay/channel_write.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<error_code> WebSocketChannel<TlsStream>::write(ByteView message);
template asio::awaitable<void> WebSocketChannel<TlsStream>::close(CloseReason reason);

} // namespace platform::relay::websocket_channel
