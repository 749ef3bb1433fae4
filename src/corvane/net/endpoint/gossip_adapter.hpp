#pragma once

// The node's endpoint as the gossip layer sees it: it dials by endpoint id, the endpoint finding
// the addresses through the address book it was bound with, and it hands the layer every
// incoming connection routed to the layer's protocol.

#include "corvane/net/endpoint/alpn_handler.hpp"
#include "platform/overlay/gossip.hpp"
#include "platform/quic/endpoint.hpp"

namespace corvane::net {

class EndpointTransport : public platform::overlay::Transport {
public:
    explicit EndpointTransport(platform::quic::Endpoint endpoint);

    platform::overlay::PeerId own_id() const override;
    platform::runtime::Task<platform::Result<platform::quic::Connection, std::string>>
    dial(platform::overlay::PeerId peer, platform::quic::Alpn alpn) override;

private:
    platform::quic::Endpoint endpoint_;
};

/// Registered with the endpoint under the layer's protocol; `accept` hands the connection to the
/// layer's own thread and returns at once, for any number of connections side by side.
class GossipAlpnHandler : public AlpnHandler {
public:
    explicit GossipAlpnHandler(platform::overlay::Gossip gossip);

    std::string debug_text() const override;
    platform::runtime::Task<platform::Result<void, std::string>>
    accept(platform::quic::Connection connection) override;

private:
    platform::overlay::Gossip gossip_;
};

} // namespace corvane::net
