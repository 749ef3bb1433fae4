#pragma once

// The WebSocket behind `FrameChannel`, one for both sides and both transports: the short driver
// that does the I/O around the frame logic (websocket_frame.hpp, websocket_decoder.hpp). It
// answers pings, pings a quiet peer, makes the close handshake, and ends a connection that
// breaks the protocol with the close code that says why. Each side's `open` is its own
// (accepted_channel.hpp, dialled_channel.hpp).
//
// A read and a write may be in progress at once. Reading answers pings and closes, and the
// keep-alive pings, so frames are written in turns: each waits for the one before to be
// written whole. Closing reads until the peer's close comes, so reading takes turns too.

#include "platform/crypto/seeded_random.hpp"
#include "platform/relay/channel_transport.hpp"
#include "platform/relay/frame_channel.hpp"
#include "platform/relay/websocket_decoder.hpp"
#include "platform/runtime/semaphore.hpp"
#include "platform/runtime/task_handle.hpp"

#include <array>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <optional>

namespace platform::relay::websocket {

class WebSocketChannel : public FrameChannel,
                         public std::enable_shared_from_this<WebSocketChannel> {
public:
    WebSocketChannel(Role role, const ChannelLimits& limits,
                     std::unique_ptr<ChannelTransport> transport);

    boost::asio::awaitable<Result<ByteView, error_code>> read() override;
    boost::asio::awaitable<error_code> write(ByteView message) override;
    boost::asio::awaitable<void> close(CloseReason reason) override;
    void abort() override;

protected:
    ChannelTransport& transport() { return *transport_; }
    /// Starts the clock of the opening handshake.
    void start_opening();
    /// Ends the opening: `early` are the bytes that came behind the HTTP head, the first of
    /// the frames. The keep-alive starts.
    void opened(ByteView early);

private:
    using Clock = std::chrono::steady_clock;

    /// The next binary message, with the read turn held.
    boost::asio::awaitable<Result<ByteView, error_code>> receive();
    boost::asio::awaitable<error_code> read_more();
    /// Writes one frame, with the write turn held.
    boost::asio::awaitable<error_code> write_frame(Opcode opcode, ByteView payload);
    boost::asio::awaitable<void> answer_ping(Bytes payload);
    boost::asio::awaitable<void> answer_close(std::optional<std::uint16_t> code);
    /// Sends a close frame unless one has gone; the clock of the closing handshake starts.
    boost::asio::awaitable<void> send_close(Bytes payload);
    /// Ends the connection after a close frame that tells the peer of `fault`.
    boost::asio::awaitable<void> fail(WebSocketFault fault);
    /// Waits, for at most the closing handshake's time, for the server to end the TCP
    /// connection, as a client should: the side that ends first keeps the connection's
    /// remains in the kernel for a while, and a server has room for that.
    boost::asio::awaitable<void> wait_for_server_end();
    /// Ends the connection; `reason` is what every later read and write fails with.
    void end(error_code reason);

    void watch_idle(Clock::time_point at);
    void idle_passed();
    static boost::asio::awaitable<void> ping(std::shared_ptr<WebSocketChannel> self);

    /// What one read of the transport takes at most.
    static constexpr std::size_t read_chunk = 4096;

    Role role_;
    ChannelLimits limits_;
    std::unique_ptr<ChannelTransport> transport_;
    WebSocketDecoder decoder_;
    runtime::Semaphore read_turn_{1};
    runtime::Semaphore write_turn_{1};
    /// The opening handshake's and the closing one's.
    boost::asio::steady_timer deadline_;
    boost::asio::steady_timer idle_timer_;
    /// A client's masking keys.
    std::optional<crypto::SeededRandom> masks_;
    std::array<Byte, read_chunk> input_{};
    Bytes output_; // the frame being written
    Clock::time_point last_received_;
    bool pinged_ = false;
    bool closing_ = false;
    bool close_sent_ = false;
    error_code ended_;
    std::optional<runtime::TaskHandle> pinging_;
};

} // namespace platform::relay::websocket
