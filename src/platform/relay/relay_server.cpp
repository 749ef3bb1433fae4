#include "platform/relay/relay_server.hpp"

#include "platform/base/hex.hpp"
#include "platform/crypto/secure_random.hpp"
#include "platform/relay/address_probe.hpp"
#include "platform/relay/frame_channel.hpp"
#include "platform/relay/frame_sender.hpp"
#include "platform/relay/relay_frame.hpp"
#include "platform/relay/tls_contexts.hpp"
#include "platform/relay/token_bucket.hpp"

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <map>
#include <set>
#include <utility>

namespace platform::relay {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

/// How often a pick of port 0 is tried again when the chosen TCP port is taken for UDP.
constexpr int port_pick_attempts = 16;
/// The pause after a failed accept, such as for want of descriptors, so that it does not spin.
constexpr std::chrono::milliseconds accept_retry_delay{100};
/// The longest datagram the probe socket reads; a longer one is cut short and then refused.
constexpr std::size_t probe_buffer_size = 1500;

/// An address and port as "192.0.2.1:80" or "[2001:db8::1]:80".
template <typename Endpoint> std::string endpoint_text(const Endpoint& endpoint) {
    return fmt::format("{}", fmt::streamed(endpoint));
}

/// One client connection, from its acceptance to its end.
struct Session {
    std::string remote;
    std::shared_ptr<FrameChannel> channel;
    // The rest is set once the client has proved its key.
    crypto::Ed25519PublicKey key{};
    std::shared_ptr<FrameSender> sender;
    std::optional<TokenBucket> allowance;
    /// Set once closing starts: a client that reads nothing would hold its close up for ever.
    std::optional<asio::steady_timer> close_deadline;
    bool told_queue_full = false;
    bool told_over_rate = false;
};

} // namespace

struct RelayServer::Core {
    Core(asio::io_context& io, const RelayLimits& server_limits,
         std::function<void(std::string_view)> sink)
        : context(io), limits(server_limits), log_sink(std::move(sink)), acceptor(io),
          probe_socket(io), accept_retry(io) {}

    Result<void, RelayServerError> listen(const asio::ip::address& address, std::uint16_t port);
    void log(std::string_view line) const {
        if (log_sink)
            log_sink(line);
    }
    ChannelLimits channel_limits() const {
        return {max_frame_size, limits.handshake_time, limits.keep_alive};
    }
    asio::awaitable<void> accept_clients(std::shared_ptr<Core> self);
    std::shared_ptr<Session> open_session(tcp::socket socket);
    asio::awaitable<void> serve(std::shared_ptr<Core> self, std::shared_ptr<Session> session);
    asio::awaitable<bool> prove(Session& session);
    asio::awaitable<bool> refuse(Session& session, CloseReason reason, std::string why);
    asio::awaitable<bool> admit(const std::shared_ptr<Session>& session);
    asio::awaitable<void> relay_from(Session& session);
    void relay(Session& from, SendDatagram datagram);
    void close(Session& session, CloseReason reason);
    void leave(const std::shared_ptr<Session>& session);
    asio::awaitable<void> answer_probes(std::shared_ptr<Core> self);
    void stop();

    asio::io_context& context;
    RelayLimits limits;
    std::function<void(std::string_view)> log_sink;
    std::shared_ptr<asio::ssl::context> tls;
    tcp::acceptor acceptor;
    udp::socket probe_socket;
    std::uint16_t port = 0;
    asio::steady_timer accept_retry;
    std::set<std::shared_ptr<Session>> handshaking;
    std::map<crypto::Ed25519PublicKey, std::shared_ptr<Session>> clients;
    bool stopped = false;
};

Result<void, RelayServerError> RelayServer::Core::listen(const asio::ip::address& address,
                                                         std::uint16_t wanted_port) {
    const tcp::endpoint wanted(address, wanted_port);
    const int attempts = wanted_port == 0 ? port_pick_attempts : 1;
    boost::system::error_code error;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        tcp::acceptor tcp_listener(context);
        tcp_listener.open(wanted.protocol(), error);
        if (!error)
            tcp_listener.set_option(tcp::acceptor::reuse_address(true), error);
        if (!error)
            tcp_listener.bind(wanted, error);
        if (!error)
            tcp_listener.listen(asio::socket_base::max_listen_connections, error);
        tcp::endpoint bound;
        if (!error)
            bound = tcp_listener.local_endpoint(error);
        if (error)
            break;
        const udp::endpoint probe_endpoint(address, bound.port());
        udp::socket udp_listener(context);
        udp_listener.open(probe_endpoint.protocol(), error);
        if (!error)
            udp_listener.bind(probe_endpoint, error);
        if (!error) {
            acceptor = std::move(tcp_listener);
            probe_socket = std::move(udp_listener);
            port = probe_endpoint.port();
            return {};
        }
    }
    return std::unexpected(relay_server_error::Listen{endpoint_text(wanted), error.message()});
}

asio::awaitable<void> RelayServer::Core::accept_clients(std::shared_ptr<Core> self) {
    while (!stopped) {
        auto [error, socket] = co_await acceptor.async_accept(as_result);
        if (stopped)
            break;
        if (error) {
            accept_retry.expires_after(accept_retry_delay);
            co_await accept_retry.async_wait(as_result);
            continue;
        }
        // Counted here, not once its task runs, so that a burst of connections cannot pass the
        // bound. Beyond it the socket closes as it goes out of scope, before any TLS work.
        if (handshaking.size() < limits.handshakes)
            asio::co_spawn(context, serve(self, open_session(std::move(socket))), asio::detached);
    }
}

std::shared_ptr<Session> RelayServer::Core::open_session(tcp::socket socket) {
    auto session = std::make_shared<Session>();
    boost::system::error_code ignored;
    session->remote = endpoint_text(socket.remote_endpoint(ignored));
    socket.set_option(tcp::no_delay(true), ignored);
    session->channel = make_accepted_channel(std::move(socket), tls, channel_limits());
    handshaking.insert(session);
    return session;
}

asio::awaitable<void> RelayServer::Core::serve([[maybe_unused]] std::shared_ptr<Core> self,
                                               std::shared_ptr<Session> session) {
    asio::steady_timer deadline(context, limits.handshake_time);
    abort_at(deadline, session->channel);
    const bool proved = co_await prove(*session);
    deadline.cancel();
    handshaking.erase(session);
    if (proved && !stopped && co_await admit(session)) {
        co_await relay_from(*session);
        leave(session);
    }
    session->channel->abort();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<bool> RelayServer::Core::prove(Session& session) {
    if (auto error = co_await session.channel->open()) {
        log(fmt::format("no relay connection from {}: {}", session.remote, error.message()));
        co_return false;
    }
    Nonce nonce;
    crypto::secure_random_fill(nonce);
    if (co_await session.channel->write(encode_frame(ServerChallenge{nonce})))
        co_return false;
    const auto message = co_await session.channel->read();
    if (!message)
        co_return false;
    const auto frame = decode_frame(*message);
    if (!frame)
        co_return co_await refuse(session, CloseReason::Refused, frame.error().message());
    const auto* proof = std::get_if<ClientProof>(&*frame);
    if (!proof)
        co_return co_await refuse(session, CloseReason::Refused, "its first frame is no key proof");
    if (!proof_is_valid(*proof, nonce))
        co_return co_await refuse(session, CloseReason::Refused,
                                  fmt::format("the key proof of {} fails", to_hex(proof->key)));
    session.key = proof->key;
    co_return true;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<bool> RelayServer::Core::refuse(Session& session, CloseReason reason,
                                                std::string why) {
    log(fmt::format("refused {}: {}", session.remote, why));
    co_await session.channel->close(reason);
    co_return false;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<bool> RelayServer::Core::admit(const std::shared_ptr<Session>& session) {
    const auto registered = clients.find(session->key);
    if (registered == clients.end() && clients.size() >= limits.clients)
        co_return co_await refuse(*session, CloseReason::Full,
                                  fmt::format("{} clients are connected", clients.size()));
    session->sender = std::make_shared<FrameSender>(context.get_executor(), limits.client_queue);
    session->allowance.emplace(limits.send_rate, limits.send_burst, TokenBucket::Clock::now());
    session->sender->send(encode_frame(ServerAccepted{}));
    session->sender->attach(session->channel);
    if (registered != clients.end()) {
        // The older connection sees that it is no longer registered when it ends.
        close(*registered->second, CloseReason::Replaced);
        registered->second = session;
    } else {
        clients.emplace(session->key, session);
    }
    log(fmt::format("connected {} from {}", to_hex(session->key), session->remote));
    co_return true;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<void> RelayServer::Core::relay_from(Session& session) {
    for (;;) {
        auto message = co_await session.channel->read();
        if (!message)
            co_return;
        // Once closing, reading goes on only until the client answers the close.
        if (session.sender->closing())
            continue;
        auto frame = decode_frame(*message);
        auto* datagram = frame ? std::get_if<SendDatagram>(&*frame) : nullptr;
        if (!datagram) {
            log(fmt::format("closing {} from {}: it sent no datagram frame", to_hex(session.key),
                            session.remote));
            close(session, CloseReason::ProtocolViolation);
            continue;
        }
        relay(session, std::move(*datagram));
    }
}

void RelayServer::Core::relay(Session& from, SendDatagram datagram) {
    if (!from.allowance->take(datagram.datagram.size(), TokenBucket::Clock::now())) {
        if (!std::exchange(from.told_over_rate, true))
            log(fmt::format("dropping datagrams from {}: over its send rate", to_hex(from.key)));
        return;
    }
    const auto to = clients.find(datagram.destination);
    if (to == clients.end() || to->second->sender->closing())
        return;
    auto& receiver = *to->second;
    if (!receiver.sender->send(
            encode_frame(ReceivedDatagram{from.key, std::move(datagram.datagram)})) &&
        !std::exchange(receiver.told_queue_full, true))
        log(fmt::format("dropping datagrams to {}: its queue is full", to_hex(receiver.key)));
}

// The close frame goes out after what the client is still being sent. A client that stops
// reading never lets that finish, so its connection ends outright once a handshake's time has
// passed: replaced, refused or shut down, nobody keeps a connection the limits no longer count.
void RelayServer::Core::close(Session& session, CloseReason reason) {
    if (session.sender->closing())
        return;
    session.sender->close(reason);
    session.close_deadline.emplace(context, limits.handshake_time);
    abort_at(*session.close_deadline, session.channel);
}

void RelayServer::Core::leave(const std::shared_ptr<Session>& session) {
    const auto registered = clients.find(session->key);
    if (registered != clients.end() && registered->second == session)
        clients.erase(registered);
    session->sender->detach();
    log(fmt::format("disconnected {} from {}", to_hex(session->key), session->remote));
}

asio::awaitable<void>
RelayServer::Core::answer_probes([[maybe_unused]] std::shared_ptr<Core> self) {
    std::array<Byte, probe_buffer_size> buffer;
    udp::endpoint from;
    while (!stopped) {
        auto [error, size] =
            co_await probe_socket.async_receive_from(asio::buffer(buffer), from, as_result);
        if (stopped || error == asio::error::operation_aborted)
            break;
        if (error)
            continue;
        if (auto answer = answer_address_request(ByteView(buffer.data(), size), from))
            co_await probe_socket.async_send_to(asio::buffer(*answer), from, as_result);
    }
}

void RelayServer::Core::stop() {
    if (std::exchange(stopped, true))
        return;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    probe_socket.close(ignored);
    accept_retry.cancel();
    for (const auto& session : handshaking)
        session->channel->abort();
    for (const auto& [key, session] : clients)
        close(*session, CloseReason::ShuttingDown);
}

Result<std::unique_ptr<RelayServer>, RelayServerError>
RelayServer::start(asio::io_context& context, RelayServerSettings settings) {
    auto core = std::make_shared<Core>(context, settings.limits, std::move(settings.log));
    if (settings.tls) {
        auto tls = server_tls_context(settings.tls->certificate_chain_file,
                                      settings.tls->private_key_file);
        if (!tls)
            return std::unexpected(relay_error::Tls{tls.error()});
        core->tls = std::move(*tls);
    }
    if (auto listening = core->listen(settings.listen_address, settings.listen_port); !listening)
        return std::unexpected(listening.error());
    core->log(fmt::format("listening on {}",
                          endpoint_text(tcp::endpoint(settings.listen_address, core->port))));
    asio::co_spawn(context, core->accept_clients(core), asio::detached);
    asio::co_spawn(context, core->answer_probes(core), asio::detached);
    return std::unique_ptr<RelayServer>(new RelayServer(std::move(core)));
}

RelayServer::RelayServer(std::shared_ptr<Core> core) : core_(std::move(core)) {}

RelayServer::~RelayServer() {
    core_->stop();
    core_->log_sink = nullptr;
}

std::uint16_t RelayServer::port() const {
    return core_->port;
}

void RelayServer::stop() {
    core_->stop();
}

} // namespace platform::relay
