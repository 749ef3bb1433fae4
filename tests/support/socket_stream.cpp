/*
 * Makes two connected in-process byte streams from a pair of Unix domain sockets, behind the
 * runtime's send and receive interfaces. Both halves of an end share one socket, which closes when
 * the last of them is dropped. Failures of reading, writing and finishing come back as StreamError
 * values, not exceptions.
 */
#include "support/socket_stream.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace test_support {
namespace {

using boost::asio::local::stream_protocol;
using platform::Result;
using platform::runtime::StreamError;
using platform::runtime::Task;
namespace stream_error = platform::runtime::stream_error;

// Puts the error code first in the awaited tuple, where co_await would otherwise throw it.
constexpr auto as_result = boost::asio::as_tuple(boost::asio::use_awaitable);

StreamError stream_failure(const boost::system::error_code& error) {
    // Either error means that the other end has gone, so callers see a single kind for both.
    if (error == boost::asio::error::broken_pipe || error == boost::asio::error::connection_reset) {
        return stream_error::BrokenPipe{};
    }
    return stream_error::Failed{error.message()};
}

/// One end of the pair; its two halves share the socket.
struct Socket {
    explicit Socket(const platform::runtime::Executor& executor) : socket(executor) {}
    stream_protocol::socket socket;
    // Set by the first finish(), so that a second one fails.
    bool finished = false;
};

class SocketSend : public platform::runtime::SendStream {
public:
    explicit SocketSend(std::shared_ptr<Socket> socket) : socket_(std::move(socket)) {}

    Task<Result<std::size_t, StreamError>> write(platform::ByteView bytes) override {
        // May take fewer bytes than given; the caller sends the rest, going by the returned count.
        auto [error, written] =
            co_await socket_->socket.async_write_some(boost::asio::buffer(bytes), as_result);
        if (error)
            co_return std::unexpected(stream_failure(error));
        co_return written;
    }
    // Nothing is buffered on this side, so there is nothing to push out.
    Task<Result<void, StreamError>> flush() override { co_return Result<void, StreamError>{}; }
    Task<Result<void, StreamError>> finish() override {
        if (socket_->finished)
            co_return std::unexpected(stream_error::Failed{"stream finished"});
        // Set before the shutdown, so even a finish that fails counts as the one allowed.
        socket_->finished = true;
        boost::system::error_code error;
        // Closes the sending direction only: the peer reads what was already sent and then the
        // end, while this end can still receive.
        socket_->socket.shutdown(stream_protocol::socket::shutdown_send, error);
        if (error)
            co_return std::unexpected(stream_failure(error));
        co_return Result<void, StreamError>{};
    }

private:
    std::shared_ptr<Socket> socket_;
};

class SocketRecv : public platform::runtime::RecvStream {
public:
    explicit SocketRecv(std::shared_ptr<Socket> socket) : socket_(std::move(socket)) {}

    Task<Result<std::size_t, StreamError>> read(std::span<platform::Byte> buffer) override {
        auto [error, read] =
            co_await socket_->socket.async_read_some(boost::asio::buffer(buffer), as_result);
        // The peer's finish is an ordinary end of stream, reported as 0 bytes and not as an error.
        if (error == boost::asio::error::eof)
            co_return 0;
        if (error)
            co_return std::unexpected(stream_failure(error));
        co_return read;
    }

private:
    std::shared_ptr<Socket> socket_;
};

SocketStream halves(std::shared_ptr<Socket> socket) {
    return {std::make_unique<SocketSend>(socket), std::make_unique<SocketRecv>(socket)};
}

} // namespace

std::pair<SocketStream, SocketStream> make_socket_pair(const platform::runtime::Executor& first,
                                                       const platform::runtime::Executor& second) {
    auto a = std::make_shared<Socket>(first);
    auto b = std::make_shared<Socket>(second);
    // Each socket stays on its own executor, so the two ends can be driven from different ones.
    // This overload throws if the pair cannot be made.
    boost::asio::local::connect_pair(a->socket, b->socket);
    return {halves(a), halves(b)};
}

} // namespace test_support
