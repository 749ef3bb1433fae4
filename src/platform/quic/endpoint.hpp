#pragma once

// The endpoint of the peer-to-peer QUIC layer: identified by an Ed25519 key, bound to UDP
// sockets, accepting and opening connections routed by 32-byte protocol identifiers.

#include "platform/addressing/endpoint_address.hpp"
#include "platform/base/result.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/quic/address_lookup.hpp"
#include "platform/quic/alpn.hpp"
#include "platform/quic/connection.hpp"
#include "platform/quic/errors.hpp"
#include "platform/quic/relay_map.hpp"
#include "platform/quic/transport_config.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace platform::quic {

struct EndpointOwner;

struct EndpointOptions {
    explicit EndpointOptions(crypto::Ed25519KeyPair key) : key_pair(std::move(key)) {}

    crypto::Ed25519KeyPair key_pair;
    TransportConfig transport;
    /// The one service that finds other endpoints' addresses and hears of this one's.
    std::shared_ptr<AddressLookup> lookup;
    /// A family without a bind address has no socket.
    std::optional<addressing::SocketAddress> ipv4_bind =
        addressing::SocketAddress{boost::asio::ip::address_v4::any(), 0};
    std::optional<addressing::SocketAddress> ipv6_bind =
        addressing::SocketAddress{boost::asio::ip::address_v6::any(), 0};
    /// The protocols accepted from clients; empty refuses every connection.
    std::vector<Alpn> alpns;
    RelayMap relays;
};

/// A shared handle: copies refer to one endpoint, and every call may come from any thread. The
/// endpoint owns an I/O thread of its own; calls hop to it once each and answer on the caller's
/// loop. When the last handle, connection and stream of an endpoint are gone, it closes.
class Endpoint {
public:
    static Result<Endpoint, BindError> bind(EndpointOptions options);

    const addressing::EndpointId& id() const;
    /// The id with the concrete addresses the sockets are reached at.
    addressing::EndpointAddress address() const;
    /// Replaces the accepted protocols for the handshakes that start from now on.
    void set_alpns(std::vector<Alpn> alpns);

    /// The next connection a client starts; nothing once the endpoint is closed.
    runtime::Task<std::optional<Incoming>> accept();
    /// Starts a connection: through a relay of the map that `to` names, else at its first
    /// direct address. With neither, the lookup service is asked for one, for at most the
    /// handshake time-out. `config` replaces the endpoint's settings.
    runtime::Task<Result<Connecting, ConnectError>>
    connect(addressing::EndpointAddress to, Alpn alpn,
            std::optional<TransportConfig> config = std::nullopt);
    runtime::Task<Result<Connecting, ConnectError>>
    connect(addressing::EndpointId to, Alpn alpn,
            std::optional<TransportConfig> config = std::nullopt);
    /// Closes every connection and waits for them to end.
    runtime::Task<void> close();

private:
    explicit Endpoint(std::shared_ptr<EndpointOwner> owner) : owner_(std::move(owner)) {}
    runtime::Task<Result<addressing::EndpointAddress, ConnectError>>
    with_reachable_address(addressing::EndpointAddress to);
    runtime::Task<std::optional<addressing::EndpointAddress>>
    first_reachable(std::unique_ptr<LookupStream> answers, addressing::EndpointId id) const;
    bool reachable(const addressing::EndpointAddress& address) const;

    std::shared_ptr<EndpointOwner> owner_;
};

} // namespace platform::quic
