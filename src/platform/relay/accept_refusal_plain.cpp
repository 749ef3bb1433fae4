/*
 * Instantiates AcceptedChannel's refuse step for PlainStream from the shared step templates.
 */
#include "platform/relay/accepted_steps.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<void> AcceptedChannel<PlainStream>::refuse(http::status status);

} // namespace platform::relay::websocket_channel
