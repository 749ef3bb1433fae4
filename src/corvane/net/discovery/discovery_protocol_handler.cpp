/*
 * Passes an accepted discovery connection, with the peer's node id, to the manager's mailbox and
 * returns without waiting for the session.
 */
#include "corvane/net/discovery/discovery_protocol_handler.hpp"

#include "corvane/net/address_book/address_book_discovery.hpp"

#include <fmt/format.h>

namespace corvane::net {

std::string DiscoveryProtocolHandler::debug_text() const {
    return fmt::format("DiscoveryProtocolHandler {{ manager_ref: {} }}", manager_ref_.id());
}

platform::runtime::Task<platform::Result<void, std::string>>
DiscoveryProtocolHandler::accept(platform::quic::Connection connection) {
    // Taken first, because the message below moves the connection away; a send that fails comes
    // back as its error text.
    const auto node_id = node_id_of(connection.remote_id());
    if (auto posted = manager_ref_.send(
            discovery_manager_message::AcceptSession{node_id, std::move(connection)});
        !posted)
        co_return std::unexpected(posted.error().message());
    co_return platform::Result<void, std::string>{};
}

} // namespace corvane::net
