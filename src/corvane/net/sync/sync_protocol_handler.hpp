#pragma once

#include "corvane/net/endpoint/alpn_handler.hpp"
#include "corvane/net/sync/sync_manager_messages.hpp"
#include "platform/runtime/time.hpp"

#include <chrono>

namespace corvane::net {

/// Takes the node's incoming sync connections: answers the topic handshake on the first stream
/// and hands the connection with its topic to the sync manager, which decides what to do with
/// it.
class SyncProtocolHandler : public AlpnHandler {
public:
    /// A peer has this long to open the handshake's stream and complete it; a silent one holds
    /// nothing longer.
    static constexpr platform::runtime::Duration handshake_timeout = std::chrono::seconds(5);

    explicit SyncProtocolHandler(SyncManagerMailbox manager) : manager_(std::move(manager)) {}

    std::string debug_text() const override { return "SyncProtocolHandler"; }
    platform::runtime::Task<platform::Result<void, std::string>>
    accept(platform::quic::Connection connection) override;

private:
    SyncManagerMailbox manager_;
};

} // namespace corvane::net
