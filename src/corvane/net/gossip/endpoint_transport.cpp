/*
 * Dials a gossip peer in two awaited steps, starting the attempt and then waiting until it is
 * established; a failure of either comes back as its message text alone.
 */
#include "corvane/net/gossip/endpoint_transport.hpp"

namespace corvane::net {

auto EndpointTransport::dial(platform::overlay::PeerId peer, platform::quic::Alpn alpn)
    -> platform::runtime::Task<platform::Result<platform::quic::Connection, std::string>> {
    auto connecting = co_await endpoint_.connect(peer, alpn);
    if (!connecting)
        co_return std::unexpected(connecting.error().message());
    auto established = co_await connecting->established();
    if (!established)
        co_return std::unexpected(established.error().message());
    co_return *std::move(established);
}

} // namespace corvane::net
