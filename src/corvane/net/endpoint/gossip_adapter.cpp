/*
 * Joins the gossip layer to the node's endpoint in both directions: one class dials peers by id
 * for the layer, the other passes it the connections that arrived. Errors of the endpoint cross
 * over as plain text.
 */
#include "corvane/net/endpoint/gossip_adapter.hpp"

namespace corvane::net {

EndpointTransport::EndpointTransport(platform::quic::Endpoint endpoint)
    : endpoint_(std::move(endpoint)) {}

platform::overlay::PeerId EndpointTransport::own_id() const {
    return endpoint_.id();
}

platform::runtime::Task<platform::Result<platform::quic::Connection, std::string>>
EndpointTransport::dial(platform::overlay::PeerId peer, platform::quic::Alpn alpn) {
    auto connecting = co_await endpoint_.connect(peer, alpn);
    if (!connecting)
        co_return std::unexpected(connecting.error().message());
    // `connect` yields an attempt still under way; it becomes a usable connection only here, and
    // this step can fail on its own.
    auto connection = co_await connecting->established();
    if (!connection)
        co_return std::unexpected(connection.error().message());
    co_return std::move(*connection);
}

GossipAlpnHandler::GossipAlpnHandler(platform::overlay::Gossip gossip)
    : gossip_(std::move(gossip)) {}

std::string GossipAlpnHandler::debug_text() const {
    return "gossip";
}

platform::runtime::Task<platform::Result<void, std::string>>
GossipAlpnHandler::accept(platform::quic::Connection connection) {
    gossip_.handle_incoming(std::move(connection));
    co_return platform::Result<void, std::string>{};
}

} // namespace corvane::net
