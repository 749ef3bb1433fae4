/*
 * Instantiates AcceptedChannel's read_request step for PlainStream from the shared step templates.
 */
#include "platform/relay/accepted_steps.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<error_code>
AcceptedChannel<PlainStream>::read_request(beast::flat_buffer& buffer, Parser& parser);

} // namespace platform::relay::websocket_channel
