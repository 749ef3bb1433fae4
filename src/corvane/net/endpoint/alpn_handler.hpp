#pragma once

#include "platform/base/result.hpp"
#include "platform/quic/connection.hpp"
#include "platform/runtime/task.hpp"

#include <string>

namespace corvane::net {

/// What the owner of a protocol registers with the endpoint: it takes over every incoming
/// connection that asked for its protocol.
///
/// The endpoint holds a counted reference to the handler while it runs these steps, and holds
/// no lock meanwhile: a handler replaced by a new registration lives until its last step ends.
/// `accept` should return promptly, starting long work as a task of its own, so that a slow
/// peer never keeps a connection actor alive longer than the hand-over.
class AlpnHandler {
public:
    virtual ~AlpnHandler() = default;

    /// The handler's name, for diagnostics.
    virtual std::string debug_text() const = 0;
    /// Turns the accepting connection into an established one; by default it waits for the
    /// handshake.
    virtual platform::runtime::Task<
        platform::Result<platform::quic::Connection, platform::quic::ConnectionError>>
    on_accepting(platform::quic::Connecting connecting);
    /// Runs or starts the protocol on the connection. The caller does not look at the result.
    virtual platform::runtime::Task<platform::Result<void, std::string>>
    accept(platform::quic::Connection connection) = 0;
    /// Nothing by default; the endpoint never calls it.
    virtual platform::runtime::Task<void> shutdown();
};

} // namespace corvane::net
