#pragma once

#include "corvane/core/verifying_key.hpp"
#include "corvane/net/endpoint/protocol_table.hpp"
#include "corvane/net/errors/network_errors.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/runtime/actor.hpp"

#include <functional>
#include <optional>
#include <variant>

namespace corvane::net {

/// An attempt this node started, to the address it dialled.
struct OutgoingDirection {
    platform::addressing::EndpointAddress remote;
};
/// A connection a peer started.
struct IncomingDirection {};
using ConnectionDirection = std::variant<OutgoingDirection, IncomingDirection>;

/// How one attempt ended, for the address book's connection statistics.
struct ConnectionOutcome {
    ConnectionDirection direction;
    core::VerifyingKey node_id;
    bool failed;
};

using ConnectResult = platform::Result<platform::quic::Connection, ConnectError>;

/// Carries one connection attempt to its end, so that the endpoint actor never waits on a
/// handshake: an outgoing one until its caller has the connection or the error, an incoming one
/// until its protocol handler has taken it over. It then stops; a failed attempt fails it.
class ConnectionActor {
public:
    struct Connect {
        platform::quic::Alpn protocol;
        platform::runtime::Reply<ConnectResult> reply;
        platform::quic::Endpoint endpoint;
        platform::addressing::EndpointAddress remote;
        std::optional<platform::quic::TransportConfig> config;
        /// How long the whole attempt may take, address lookup and handshake together.
        platform::runtime::Duration limit;
    };
    struct Accept {
        platform::quic::Incoming incoming;
        SharedProtocolTable table;
    };
    /// The actor's whole work, and its one message: it posts it to itself at start.
    struct Args {
        std::variant<Connect, Accept> kind;
        std::function<void(ConnectionOutcome)> report_outcome;
    };
    using Message = std::variant<Args>;
    using Context = platform::runtime::ActorContext<ConnectionActor>;

    explicit ConnectionActor(Args args) : args_(std::move(args)) {}

    platform::runtime::Task<platform::runtime::ActorResult> start(Context& context);
    platform::runtime::Task<platform::runtime::ActorResult> handle(Args args, Context& context);

private:
    using Attempt = platform::runtime::Task<platform::Result<void, ConnectionActorError>>;

    static Attempt connect(Connect request, const std::function<void(ConnectionOutcome)>& report);
    static Attempt accept(Accept request, const std::function<void(ConnectionOutcome)>& report);

    std::optional<Args> args_;
};

} // namespace corvane::net
