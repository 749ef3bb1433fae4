#pragma once

// Endpoints on loopback for the layer's tests, and the small steps the tests share.

#include "platform/crypto/secure_random.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/runtime/byte_stream.hpp"
#include "platform/runtime/loop.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>
#include <string>

namespace platform::quic::testing {

inline crypto::Ed25519KeyPair random_key_pair() {
    ByteArray<32> seed;
    crypto::secure_random_fill(seed);
    return crypto::Ed25519KeyPair::from_seed(crypto::SecretArray<32>(seed));
}

inline Alpn alpn_of(Byte fill) {
    Alpn alpn;
    alpn.fill(fill);
    return alpn;
}

/// Options of an endpoint bound to 127.0.0.1 only, on a port the system picks.
inline EndpointOptions loopback_options(std::vector<Alpn> alpns = {}) {
    EndpointOptions options(random_key_pair());
    options.ipv4_bind = addressing::SocketAddress{boost::asio::ip::address_v4::loopback(), 0};
    options.ipv6_bind.reset();
    options.alpns = std::move(alpns);
    return options;
}

inline Endpoint bind_or_fail(EndpointOptions options) {
    auto endpoint = Endpoint::bind(std::move(options));
    if (!endpoint)
        throw std::runtime_error(endpoint.error().message());
    return std::move(*endpoint);
}

using runtime::read_to_end;
using runtime::write_all;

// Endpoints are handles: the coroutines below keep their own copies, and may outlive the caller's.

/// Accepts the next incoming connection and completes its handshake.
inline runtime::Task<Result<Connection, ConnectionError>> accept_one(Endpoint endpoint) {
    auto incoming = co_await endpoint.accept();
    if (!incoming)
        co_return std::unexpected(connection_error::EndpointClosed{});
    auto connecting = std::move(*incoming).accept();
    if (!connecting)
        co_return std::unexpected(connecting.error());
    co_return co_await connecting->established();
}

/// Connects to `to` and completes the handshake; a failure to start counts as a test failure.
inline runtime::Task<Result<Connection, ConnectionError>>
connect_one(Endpoint from, addressing::EndpointAddress to, Alpn alpn,
            std::optional<TransportConfig> config = std::nullopt) {
    auto connecting = co_await from.connect(std::move(to), alpn, config);
    if (!connecting) {
        ADD_FAILURE() << connecting.error().message();
        co_return std::unexpected(connection_error::EndpointClosed{});
    }
    co_return co_await connecting->established();
}

/// Both ends of one connection: the accepting side's, then the connecting side's.
using ConnectionPair =
    std::tuple<Result<Connection, ConnectionError>, Result<Connection, ConnectionError>>;

/// Connects `client` to `server` under `alpn` while `server` accepts.
inline runtime::Task<ConnectionPair> connect_pair(Endpoint server, Endpoint client, Alpn alpn,
                                                  std::optional<TransportConfig> config = {}) {
    using namespace boost::asio::experimental::awaitable_operators;
    co_return co_await (accept_one(server) &&
                        connect_one(client, server.address(), alpn, std::move(config)));
}

} // namespace platform::quic::testing
