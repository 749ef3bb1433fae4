#pragma once

// The handles of one connection through its life: an incoming one not yet accepted, one whose
// handshake runs, and the established connection.

#include "platform/addressing/endpoint_id.hpp"
#include "platform/base/result.hpp"
#include "platform/quic/alpn.hpp"
#include "platform/quic/errors.hpp"
#include "platform/quic/stream.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::quic {

struct ConnectionLease;
class Connecting;

/// An established connection. Copies share it; it is closed when the last copy and the last of
/// its stream halves are gone. Every call may come from any thread.
class Connection {
public:
    Connection(std::shared_ptr<ConnectionLease> lease, const addressing::EndpointId& remote_id,
               const Alpn& alpn);

    /// The remote's key, proven in the handshake.
    const addressing::EndpointId& remote_id() const { return remote_id_; }
    const Alpn& alpn() const { return alpn_; }
    /// Whether the connection now runs straight to the peer rather than through a relay.
    bool on_direct_path() const;
    /// Waits until the connection runs straight to the peer; false when it ends first.
    runtime::Task<bool> reaches_direct_path() const;

    /// Opens a bidirectional stream; the peer learns of it with the first bytes written to it.
    runtime::Task<Result<BiStream, ConnectionError>> open_bi();
    /// Waits for the next bidirectional stream the peer opens.
    runtime::Task<Result<BiStream, ConnectionError>> accept_bi();
    /// Closes with an application code and reason, which the remote receives, once finished
    /// streams are delivered (a reason longer than 1024 bytes is cut there).
    void close(std::uint64_t code, std::string_view reason);
    /// Waits until the connection has ended, and says why.
    runtime::Task<ConnectionError> closed() const;

private:
    std::shared_ptr<ConnectionLease> lease_;
    addressing::EndpointId remote_id_;
    Alpn alpn_;
};

/// A connection whose handshake runs, outgoing or accepted. Dropping it abandons the attempt.
class Connecting {
public:
    explicit Connecting(std::shared_ptr<ConnectionLease> lease);

    /// The protocol chosen in the handshake: on the accepting side it is known once the
    /// client's hello is read, before the handshake completes.
    runtime::Task<Result<Alpn, ConnectionError>> alpn() const;
    /// Waits for the handshake's end.
    runtime::Task<Result<Connection, ConnectionError>> established() const;

private:
    std::shared_ptr<ConnectionLease> lease_;
};

/// A connection a client started with this endpoint, not yet accepted. Dropping it refuses it.
class Incoming {
public:
    explicit Incoming(std::shared_ptr<ConnectionLease> lease);

    Result<Connecting, ConnectionError> accept() &&;

private:
    std::shared_ptr<ConnectionLease> lease_;
};

} // namespace platform::quic
