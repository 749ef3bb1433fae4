/*
 * Carries a channel's bytes over a TCP socket, bare or through TLS, behind one interface. Whether
 * a TLS context is given decides which transport is made, and both hand their reads and writes to
 * the same two coroutine templates. The socket must be connected before the handshake runs, and
 * the handshake must succeed before bytes are read or written. On a bare socket the handshake
 * succeeds at once, so callers need no separate path for it.
 */
#include "platform/relay/channel_transport.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

namespace platform::relay {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using asio::ip::tcp;

// The socket or TLS stream belongs to the transport, whose caller awaits these at once.
template <typename Stream>
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<Result<std::size_t, error_code>> read_some_from(Stream& stream,
                                                                std::span<Byte> into) {
    // One read may fill only part of the span. The peer's end of stream arrives as an error, not
    // as a count of zero.
    auto [error, size] = co_await stream.async_read_some(asio::buffer(into), as_result);
    if (error)
        co_return std::unexpected(error);
    co_return size;
}

template <typename Stream>
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<error_code> write_to(Stream& stream, ByteView bytes) {
    // The composed write goes on until all bytes are sent or an error stops it, so the error alone
    // tells the outcome and the count is dropped.
    auto [error, size] = co_await asio::async_write(stream, asio::buffer(bytes), as_result);
    co_return error;
}

class PlainTransport final : public ChannelTransport {
public:
    explicit PlainTransport(tcp::socket socket) : socket_(std::move(socket)) {}

    tcp::socket& socket() override { return socket_; }
    asio::awaitable<error_code> secure_as_server() override { co_return error_code{}; }
    asio::awaitable<error_code> secure_as_client(DialTarget) override { co_return error_code{}; }
    asio::awaitable<Result<std::size_t, error_code>> read_some(std::span<Byte> into) override {
        return read_some_from(socket_, into);
    }
    asio::awaitable<error_code> write(ByteView bytes) override { return write_to(socket_, bytes); }

private:
    tcp::socket socket_;
};

class TlsTransport final : public ChannelTransport {
public:
    // The stream is built from the context the pointer holds, so the pointer must be set first and
    // must not be null; make_transport takes this class only for a context that is there.
    TlsTransport(tcp::socket socket, std::shared_ptr<ssl::context> tls)
        : tls_(std::move(tls)), stream_(std::move(socket), *tls_) {}

    // This is the layer below TLS: bytes read or written on it directly would bypass the
    // encryption and break the session.
    tcp::socket& socket() override { return stream_.next_layer(); }
    asio::awaitable<error_code> secure_as_server() override {
        auto [error] = co_await stream_.async_handshake(ssl::stream_base::server, as_result);
        co_return error;
    }
    // Only a domain is sent as the server name, as TLS says.
    asio::awaitable<error_code> secure_as_client(DialTarget target) override {
        if (target.host_is_domain &&
            SSL_set_tlsext_host_name(stream_.native_handle(), target.host.c_str()) != 1)
            co_return error_code(static_cast<int>(::ERR_get_error()),
                                 asio::error::get_ssl_category());
        // Both settings must precede the handshake, during which the certificate is checked. The
        // name is also checked when the host is an IP address, for which no server name was sent.
        stream_.set_verify_mode(ssl::verify_peer);
        stream_.set_verify_callback(ssl::host_name_verification(target.host));
        auto [error] = co_await stream_.async_handshake(ssl::stream_base::client, as_result);
        co_return error;
    }
    asio::awaitable<Result<std::size_t, error_code>> read_some(std::span<Byte> into) override {
        return read_some_from(stream_, into);
    }
    asio::awaitable<error_code> write(ByteView bytes) override { return write_to(stream_, bytes); }

private:
    std::shared_ptr<ssl::context> tls_; // before the stream, which uses it to its end
    ssl::stream<tcp::socket> stream_;
};

} // namespace

std::unique_ptr<ChannelTransport> make_transport(tcp::socket socket,
                                                 std::shared_ptr<ssl::context> tls) {
    if (tls)
        return std::make_unique<TlsTransport>(std::move(socket), std::move(tls));
    return std::make_unique<PlainTransport>(std::move(socket));
}

} // namespace platform::relay
