/*
 * Instantiates the channel template for `PlainStream`, compiling its members here.
 */
#include "platform/relay/websocket_channel_impl.hpp"

namespace platform::relay::websocket_channel {

template class WebSocketChannel<PlainStream>;

} // namespace platform::relay::websocket_channel
