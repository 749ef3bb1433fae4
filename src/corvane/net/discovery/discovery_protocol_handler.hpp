#pragma once

#include "corvane/net/discovery/discovery_manager.hpp"
#include "corvane/net/endpoint/alpn_handler.hpp"

namespace corvane::net {

/// Hands every connection a peer opens for discovery to the manager, which runs the accepting
/// side of a session on it.
class DiscoveryProtocolHandler : public AlpnHandler {
public:
    explicit DiscoveryProtocolHandler(platform::runtime::ActorRef<DiscoveryManager> manager_ref)
        : manager_ref_(std::move(manager_ref)) {}

    std::string debug_text() const override;
    platform::runtime::Task<platform::Result<void, std::string>>
    accept(platform::quic::Connection connection) override;

private:
    platform::runtime::ActorRef<DiscoveryManager> manager_ref_;
};

} // namespace corvane::net
