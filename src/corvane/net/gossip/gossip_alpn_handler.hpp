#pragma once

#include "corvane/net/endpoint/alpn_handler.hpp"
#include "platform/overlay/gossip.hpp"

namespace corvane::net {

/// Hands every incoming gossip connection to the gossip layer, which runs it on its own thread.
class GossipAlpnHandler : public AlpnHandler {
public:
    explicit GossipAlpnHandler(platform::overlay::Gossip gossip) : gossip_(std::move(gossip)) {}

    std::string debug_text() const override { return "GossipAlpnHandler"; }
    platform::runtime::Task<platform::Result<void, std::string>>
    accept(platform::quic::Connection connection) override {
        gossip_.handle_incoming(std::move(connection));
        co_return platform::Result<void, std::string>{};
    }

private:
    platform::overlay::Gossip gossip_;
};

} // namespace corvane::net
