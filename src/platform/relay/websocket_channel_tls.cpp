/*
 * Instantiates the channel template for `TlsStream`, compiling its members here.
 */
#include "platform/relay/websocket_channel_impl.hpp"

namespace platform::relay::websocket_channel {

template class WebSocketChannel<TlsStream>;

} // namespace platform::relay::websocket_channel
