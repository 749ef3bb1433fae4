#pragma once

// The relay server: endpoints that cannot reach each other directly exchange datagrams through
// it over WebSocket on HTTP or HTTPS, which passes where the web passes. A client proves the
// key it is known by, answering a challenge, before anything is relayed to or for it. On UDP,
// at the same address and port, the server answers address probes.
//
// Threads: start, use and drop the server on the one thread that runs its io_context.

#include "platform/base/result.hpp"
#include "platform/relay/relay_errors.hpp"
#include "platform/relay/relay_limits.hpp"

#include <boost/asio/ip/address.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace platform::relay {

struct RelayTlsFiles {
    std::string certificate_chain_file; // PEM
    std::string private_key_file;       // PEM
};

struct RelayServerSettings {
    /// Port 0 picks a free port, the same for TCP and for UDP.
    boost::asio::ip::address listen_address;
    std::uint16_t listen_port = 0;
    /// HTTPS and secure WebSocket with these; plain HTTP and WebSocket without.
    std::optional<RelayTlsFiles> tls;
    RelayLimits limits;
    /// Takes a line for the start, for each client that connects or leaves, for refused
    /// connections (summed per address), and the first time each client's datagrams are
    /// dropped. It never sees a secret: keys are public, and no nonce or signature is logged.
    std::function<void(std::string_view)> log;
};

class RelayServer {
public:
    /// Listens and logs the address it listens on.
    static Result<std::unique_ptr<RelayServer>, RelayServerError>
    start(boost::asio::io_context& context, RelayServerSettings settings);

    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;
    /// Stops and cancels every task of the server; the log hears nothing more.
    ~RelayServer();

    /// The port listened on, TCP and UDP.
    std::uint16_t port() const;

    /// Stops listening and closes every connection; the io_context then runs out of work once
    /// the clients have answered the close, or their time for it is up.
    void stop();

private:
    struct Core;
    explicit RelayServer(std::shared_ptr<Core> core);

    std::shared_ptr<Core> core_;
};

} // namespace platform::relay
