/*
 * Instantiates the client's WebSocket upgrade for a stream over TLS.
 */
#include "platform/relay/dialled_steps.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<error_code> DialledChannel<TlsStream>::upgrade();

} // namespace platform::relay::websocket_channel
