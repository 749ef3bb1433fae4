#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/signing_key.hpp"
#include "corvane/net/address_book/address_book.hpp"
#include "corvane/net/endpoint/connection_actor.hpp"
#include "corvane/net/endpoint/protocol_table.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/runtime/actor.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace corvane::net {

/// What the endpoint is bound with.
struct EndpointSettings {
    /// The relay servers the endpoint may use, from the node's configured relay URLs; with
    /// none, it is reached only at its direct addresses.
    platform::quic::RelayMap relay_map;
    core::NetworkId network_id;
    core::SigningKey signing_key;
    /// A family without a bind address gets no socket.
    std::optional<platform::addressing::SocketAddress> ipv4_bind =
        platform::addressing::SocketAddress{boost::asio::ip::address_v4::any(), 0};
    std::optional<platform::addressing::SocketAddress> ipv6_bind =
        platform::addressing::SocketAddress{boost::asio::ip::address_v6::any(), 0};
    AddressBook address_book;
};

/// Owns the node's endpoint: binds it at start under the node's key, routes incoming connections
/// to the registered protocol handlers, opens connections by node id through the address book,
/// and records how attempts ended there. Each attempt runs in a connection actor of its own, on
/// a thread of the endpoint's children, so that no handshake holds up this actor.
class EndpointActor {
public:
    struct Bind {};
    struct GetEndpoint {
        platform::runtime::Reply<platform::quic::Endpoint> reply;
    };
    struct RegisterProtocol {
        std::string protocol;
        std::shared_ptr<AlpnHandler> handler;
    };
    struct ConnectNode {
        core::VerifyingKey node_id;
        std::string protocol;
        std::optional<platform::quic::TransportConfig> config;
        platform::runtime::Reply<ConnectResult> reply;
    };
    struct IncomingConnection {
        platform::quic::Incoming incoming;
    };
    using Message = std::variant<Bind, GetEndpoint, RegisterProtocol, ConnectNode,
                                 IncomingConnection, ConnectionOutcome>;
    using Context = platform::runtime::ActorContext<EndpointActor>;
    using Handled = platform::runtime::Task<platform::runtime::ActorResult>;

    explicit EndpointActor(EndpointSettings settings);

    Handled start(Context& context);
    Handled handle(Bind request, Context& context);
    Handled handle(GetEndpoint request);
    Handled handle(RegisterProtocol request);
    Handled handle(ConnectNode request, Context& context);
    Handled handle(IncomingConnection request, Context& context);
    Handled handle(ConnectionOutcome outcome);
    Handled on_supervision(platform::runtime::SupervisionEvent event, Context& context);
    Handled stop(Context& context);

private:
    platform::quic::Endpoint& bound();
    /// A connection actor for the attempt, linked to this one.
    Handled spawn_child(std::variant<ConnectionActor::Connect, ConnectionActor::Accept> attempt,
                        Context& context);
    bool has_routable_address();

    EndpointSettings settings_;
    platform::quic::TransportConfig transport_;
    SharedProtocolTable table_;
    std::unique_ptr<platform::runtime::ActorSpawner> children_;
    std::optional<platform::quic::Endpoint> endpoint_;
    std::optional<platform::runtime::TaskHandle> accept_loop_;
};

} // namespace corvane::net
