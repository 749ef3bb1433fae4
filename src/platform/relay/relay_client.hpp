#pragma once

// The client of a relay server: it keeps one WebSocket connection to the server, proves its key
// there, and sends and receives datagrams by the other endpoints' keys. A lost connection is
// made again after a wait that grows with each failure.
//
// Threads: the client is not thread-safe. Start it, call it and drop it on the one thread that
// runs its io_context; its handlers run there too.

#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/relay/relay_errors.hpp"
#include "platform/url/url.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace boost::asio {
class io_context;
}

namespace platform::relay {

/// Datagrams waiting to be written, while the client connects or behind the write in progress.
/// A datagram that finds the queue full is dropped, as on a congested path.
constexpr std::size_t relay_client_queue_limit = 256;
/// The wait before reconnecting: the first, doubling with each failure up to the longest, and
/// the first again after a connection the server accepted.
constexpr std::chrono::milliseconds relay_reconnect_first_wait{100};
constexpr std::chrono::milliseconds relay_reconnect_longest_wait{10'000};
/// The most time from dialling to the server's acceptance.
constexpr std::chrono::milliseconds relay_client_handshake_time{10'000};
/// A server silent this long is pinged, and left when silent as long again.
constexpr std::chrono::milliseconds relay_client_keep_alive{15'000};

struct RelayClientHandlers {
    /// A datagram another endpoint sent to this one's key.
    std::function<void(const crypto::Ed25519PublicKey& from, ByteView datagram)> datagram;
    /// True once the server has accepted the key proof; false when that connection is lost.
    std::function<void(bool connected)> connection_changed;
};

struct RelayClientOptions {
    /// A PEM file of certificates trusted besides the system's, for https servers.
    std::optional<std::string> extra_trust_anchors;
};

class RelayClient {
public:
    /// Dials at once. Refuses a URL whose scheme is not http or https, and trust anchors that
    /// cannot be read.
    static Result<std::unique_ptr<RelayClient>, RelayClientError>
    start(boost::asio::io_context& context, const url::Url& relay_url,
          const crypto::Ed25519KeyPair& key, RelayClientOptions options,
          RelayClientHandlers handlers);

    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;
    /// Closes the connection; no handler runs after this.
    ~RelayClient();

    /// Sends `datagram` to the endpoint with key `to`, through the server. Dropped when the
    /// queue is full, or when it is empty or longer than `max_datagram_size`; the server drops
    /// it when no client of that key is connected.
    void send(const crypto::Ed25519PublicKey& to, ByteView datagram);

    /// Whether the server has accepted this client on the current connection.
    bool connected() const;
    /// Where it dials: the host as a name or an IP address without brackets, and the port,
    /// which the server also answers address probes on.
    const std::string& host() const;
    std::uint16_t port() const;

private:
    struct Core;
    explicit RelayClient(std::shared_ptr<Core> core);

    std::shared_ptr<Core> core_;
};

} // namespace platform::relay
