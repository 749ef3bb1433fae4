#pragma once

// Who the relay server lets in and what it lets them do: the bounds on connections in their
// handshake and on clients, overall and per address; which connection holds each key, a newer
// one replacing an older; and each client's send rate. It does no I/O: the server tells it
// what happened and when, and does what it answers, so that tests step it without sockets.
//
// Threads: one, the server's.

#include "platform/base/result.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/relay/client_address.hpp"
#include "platform/relay/relay_limits.hpp"
#include "platform/relay/token_bucket.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform::relay {

/// One accepted connection, from acceptance to its end; never reused.
enum class ConnectionId : std::uint64_t {};

/// Why a connection is turned away.
enum class Refusal { Handshakes, AddressHandshakes, Clients, AddressClients };

/// The reason as the log tells it.
std::string describe(Refusal refusal, const RelayLimits& limits);

class RelayAdmission {
public:
    using Clock = TokenBucket::Clock;
    using Key = crypto::Ed25519PublicKey;

    /// What a proved key gets: its place, and the connection that held the key before, which
    /// counts no more and is to be closed.
    struct Admitted {
        std::optional<ConnectionId> replaced;
    };
    enum class Send { Relay, OverRate, FirstOverRate };

    explicit RelayAdmission(const RelayLimits& limits) : limits_(limits) {}

    /// A connection accepted from `from` starts its handshake, or is turned away before any
    /// work is spent on it.
    Result<ConnectionId, Refusal> accept(const ClientAddress& from);
    /// The connection in its handshake proved `key`. A refused one has ended.
    Result<Admitted, Refusal> admit(ConnectionId id, const Key& key, Clock::time_point now);
    /// The connection ended, in its handshake or as a client; its key is free unless a newer
    /// connection holds it.
    void end(ConnectionId id);
    /// Whether `bytes` from the client `id` may be relayed at `now`; the first refusal of the
    /// client is told apart, so that it is logged once.
    Send may_send(ConnectionId id, std::size_t bytes, Clock::time_point now);
    /// The client that holds `key`.
    std::optional<ConnectionId> holder(const Key& key) const;

    std::size_t handshakes() const { return handshakes_.size(); }
    std::size_t clients() const { return clients_.size(); }

private:
    struct Client {
        ClientAddress from;
        Key key;
        TokenBucket allowance;
        bool told_over_rate = false;
    };

    void forget_client(std::map<ConnectionId, Client>::iterator client);

    RelayLimits limits_;
    std::uint64_t last_id_ = 0;
    std::map<ConnectionId, ClientAddress> handshakes_;
    std::map<ConnectionId, Client> clients_;
    std::map<Key, ConnectionId> holders_;
    std::map<ClientAddress, std::size_t> handshakes_from_;
    std::map<ClientAddress, std::size_t> clients_from_;
};

} // namespace platform::relay
