#pragma once

#include "platform/overlay/transport.hpp"
#include "platform/quic/endpoint.hpp"

namespace corvane::net {

/// The node's endpoint as the gossip layer sees it: its key, and peers dialled by id alone,
/// their addresses found through the address book.
class EndpointTransport : public platform::overlay::Transport {
public:
    explicit EndpointTransport(platform::quic::Endpoint endpoint)
        : endpoint_(std::move(endpoint)) {}

    platform::overlay::PeerId own_id() const override { return endpoint_.id(); }
    platform::runtime::Task<platform::Result<platform::quic::Connection, std::string>>
    dial(platform::overlay::PeerId peer, platform::quic::Alpn alpn) override;

private:
    platform::quic::Endpoint endpoint_;
};

} // namespace corvane::net
