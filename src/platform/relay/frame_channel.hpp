#pragma once

// One WebSocket connection that carries relay frames, over plain TCP or over TLS: what the
// server and the client share. The WebSocket and TLS code stays in the source behind this
// interface (websocket_channel.hpp and the sources beside it).
//
// Threads: a channel is made, used and dropped on the thread that runs its executor. At most
// one read and one write (a close counts as a write) may be in progress at a time.

#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace platform::relay {

using boost::system::error_code;
using Duration = std::chrono::steady_clock::duration;

/// Awaits an operation and gives its error code with its results instead of throwing it.
constexpr auto as_result = boost::asio::as_tuple(boost::asio::use_awaitable);

/// Why a channel is closed, as its close frame tells the other side.
enum class CloseReason { Refused, Replaced, Full, ProtocolViolation, ShuttingDown };

struct ChannelLimits {
    /// The largest message taken; a larger one ends the connection.
    std::size_t message_size;
    /// The most time a WebSocket opening or closing handshake may take.
    Duration handshake_time;
    /// A connection with nothing received for this long is pinged, and closed when nothing has
    /// come after as long again.
    Duration keep_alive;
};

/// Where a client dials: `host` is a domain name (sent as the TLS server name) or an IP address
/// without brackets; `host_header` is the host as the URL writes it, with the port unless it is
/// the scheme's default.
struct DialTarget {
    std::string host;
    bool host_is_domain = false;
    std::uint16_t port = 0;
    std::string host_header;
    std::string target;
};

class FrameChannel {
public:
    virtual ~FrameChannel() = default;

    /// Opens the connection: a server's TLS handshake, HTTP request and upgrade (a request that
    /// is no WebSocket upgrade gets an HTTP error answer and fails), or a client's resolving,
    /// TCP connection, TLS handshake with verification, and upgrade.
    virtual boost::asio::awaitable<error_code> open() = 0;
    /// The next binary message, valid until the next read. A text message fails the read.
    virtual boost::asio::awaitable<Result<ByteView, error_code>> read() = 0;
    virtual boost::asio::awaitable<error_code> write(ByteView message) = 0;
    /// Sends a close frame and waits, for at most the handshake time, for the other side's.
    virtual boost::asio::awaitable<void> close(CloseReason reason) = 0;
    /// Ends the connection at once; whatever is in progress fails.
    virtual void abort() = 0;
};

/// Aborts `channel`, unless it is gone by then, when `deadline` expires; cancelling the timer
/// spares it.
void abort_at(boost::asio::steady_timer& deadline, const std::shared_ptr<FrameChannel>& channel);

/// A channel on a socket the server accepted; TLS when `tls` is given.
std::shared_ptr<FrameChannel> make_accepted_channel(boost::asio::ip::tcp::socket socket,
                                                    std::shared_ptr<boost::asio::ssl::context> tls,
                                                    const ChannelLimits& limits);

/// A channel a client dials; TLS when `tls` is given.
std::shared_ptr<FrameChannel> make_dialled_channel(const boost::asio::any_io_executor& executor,
                                                   std::shared_ptr<boost::asio::ssl::context> tls,
                                                   DialTarget target, const ChannelLimits& limits);

} // namespace platform::relay
