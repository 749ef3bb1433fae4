#pragma once

#include <memory>

namespace platform::quic {

class ConnectionCore;
class EndpointCore;

/// Keeps the endpoint's I/O thread alive; the last one shuts the endpoint down.
struct EndpointOwner {
    explicit EndpointOwner(std::shared_ptr<EndpointCore> endpoint) : core(std::move(endpoint)) {}
    EndpointOwner(const EndpointOwner&) = delete;
    EndpointOwner& operator=(const EndpointOwner&) = delete;
    ~EndpointOwner();

    std::shared_ptr<EndpointCore> core;
};

/// A share of one connection, held by its handles and stream halves; the last one closes it.
/// The endpoint is declared first so that it outlives the connection.
struct ConnectionLease {
    ConnectionLease(std::shared_ptr<EndpointOwner> endpoint,
                    std::shared_ptr<ConnectionCore> connection)
        : owner(std::move(endpoint)), core(std::move(connection)) {}
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;
    ~ConnectionLease();

    std::shared_ptr<EndpointOwner> owner;
    std::shared_ptr<ConnectionCore> core;
};

} // namespace platform::quic
