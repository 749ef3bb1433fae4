#pragma once

// The bytes under a WebSocket: a TCP connection, or TLS over one. The WebSocket code speaks
// through this interface, so that it is written and compiled once for both.
//
// Threads: as its channel's. At most one read and one write may be in progress at a time.

#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"
#include "platform/relay/frame_channel.hpp"

#include <cstddef>
#include <memory>

namespace platform::relay {

class ChannelTransport {
public:
    virtual ~ChannelTransport() = default;

    /// The TCP connection underneath, for connecting and ending it.
    virtual boost::asio::ip::tcp::socket& socket() = 0;
    /// Over TLS the server's handshake; nothing otherwise.
    virtual boost::asio::awaitable<error_code> secure_as_server() = 0;
    /// Over TLS the client's handshake: the server name for virtual hosts, and the check of the
    /// certificate's chain and of its name against the host. Nothing otherwise.
    virtual boost::asio::awaitable<error_code> secure_as_client(DialTarget target) = 0;
    /// Reads at least one byte into `into`; how many.
    virtual boost::asio::awaitable<Result<std::size_t, error_code>>
    read_some(std::span<Byte> into) = 0;
    /// Writes all of `bytes`, which stay untouched until it returns.
    virtual boost::asio::awaitable<error_code> write(ByteView bytes) = 0;
};

/// TLS over `socket` when `tls` is given, which the transport keeps as long as it uses it.
std::unique_ptr<ChannelTransport> make_transport(boost::asio::ip::tcp::socket socket,
                                                 std::shared_ptr<boost::asio::ssl::context> tls);

} // namespace platform::relay
