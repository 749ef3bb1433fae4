/*
 * Instantiates AcceptedChannel's upgrade step for PlainStream from the shared step templates.
 */
#include "platform/relay/accepted_steps.hpp"

namespace platform::relay::websocket_channel {

template asio::awaitable<error_code>
AcceptedChannel<PlainStream>::upgrade(const http::request<http::empty_body>& request);

} // namespace platform::relay::websocket_channel
