/*
 * Instantiates the client's WebSocket upgrade for a stream without TLS.
 */
#include "platform/relay/dialled_steps.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<error_code> DialledChannel<PlainStream>::upgrade();

} // namespace platform::relay::websocket_channel
