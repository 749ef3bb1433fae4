#include "platform/relay/relay_server.hpp"

#include "platform/base/hex.hpp"
#include "platform/crypto/secure_random.hpp"
#include "platform/relay/address_probe.hpp"
#include "platform/relay/frame_channel.hpp"
#include "platform/relay/frame_sender.hpp"
#include "platform/relay/refusal_digest.hpp"
#include "platform/relay/relay_admission.hpp"
#include "platform/relay/relay_frame.hpp"
#include "platform/relay/tls_contexts.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/time.hpp"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>
#include <fmt/ostream.h>
#include <map>
#include <utility>

namespace platform::relay {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using runtime::Task;
using runtime::TaskHandle;
using Clock = RelayAdmission::Clock;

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

/// One connection, from its acceptance to its end.
struct Session {
    Session(ConnectionId connection, ClientAddress from, std::string remote_text)
        : id(connection), address(from), remote(std::move(remote_text)) {}

    ConnectionId id;
    ClientAddress address;
    std::string remote;
    /// Made once the first byte has come.
    std::shared_ptr<FrameChannel> channel;
    // The rest is set once the client has proved its key and been admitted.
    crypto::Ed25519PublicKey key{};
    std::optional<FrameSender> sender;
    /// From the channel's making to the key proof.
    std::optional<asio::steady_timer> handshake_deadline;
    /// Set once closing starts: a client that reads nothing would hold its close up for ever.
    std::optional<asio::steady_timer> close_deadline;
    bool told_queue_full = false;
};

/// Waits for the first byte on `socket`, for at most `limit`; whether it came. A connection
/// closed by its peer counts as having spoken: opening it then fails with the reason.
Task<bool> first_byte_within(std::shared_ptr<tcp::socket> socket, Duration limit) {
    asio::steady_timer deadline(socket->get_executor(), limit);
    deadline.async_wait([weak = std::weak_ptr(socket)](error_code error) {
        error_code ignored;
        if (auto waiting = weak.lock(); waiting && !error)
            waiting->cancel(ignored);
    });
    auto [error] = co_await socket->async_wait(tcp::socket::wait_read, as_result);
    co_return error != asio::error::operation_aborted;
}

} // namespace

struct RelayServer::Core {
    Core(asio::io_context& io, const RelayLimits& server_limits,
         std::function<void(std::string_view)> sink)
        : context(io), limits(server_limits), log_sink(std::move(sink)), acceptor(io),
          probe_socket(io), accept_retry(io), admission(server_limits),
          refusals(server_limits.refusal_log_burst, server_limits.refusal_log_addresses) {}

    Result<void, RelayServerError> listen(const asio::ip::address& address, std::uint16_t port);
    void log(std::string_view line) const {
        if (log_sink)
            log_sink(line);
    }
    /// Logs the line of a refused connection, unless it is summed with others of its address.
    void log_refusal(const ClientAddress& from, std::string_view line) {
        if (refusals.note(from))
            log(line);
    }
    ChannelLimits channel_limits() const {
        return {max_frame_size, limits.handshake_time, limits.keep_alive};
    }
    static Task<void> accept_clients(std::shared_ptr<Core> core);
    static void take(const std::shared_ptr<Core>& core, tcp::socket socket);
    static Task<void> serve(std::shared_ptr<Core> core, std::shared_ptr<Session> session,
                            tcp::socket socket);
    Task<bool> open(std::shared_ptr<Session> session, tcp::socket socket);
    Task<bool> prove(std::shared_ptr<Session> session);
    Task<bool> refuse(std::shared_ptr<Session> session, CloseReason reason, std::string why);
    Task<bool> admit(std::shared_ptr<Session> session);
    Task<void> relay_from(std::shared_ptr<Session> session);
    void relay(Session& from, SendDatagram datagram);
    void close(Session& session, CloseReason reason);
    void leave(Session& session);
    static Task<void> answer_probes(std::shared_ptr<Core> core);
    static Task<void> sum_refusals(std::shared_ptr<Core> core);
    void stop();

    asio::io_context& context;
    RelayLimits limits;
    std::function<void(std::string_view)> log_sink;
    std::shared_ptr<asio::ssl::context> tls;
    tcp::acceptor acceptor;
    udp::socket probe_socket;
    std::uint16_t port = 0;
    asio::steady_timer accept_retry;
    RelayAdmission admission;
    RefusalDigest refusals;
    /// Every connection from its acceptance to its end.
    std::map<ConnectionId, std::shared_ptr<Session>> sessions;
    /// The task of each connection; those that have ended go at the next acceptance.
    std::map<ConnectionId, TaskHandle> serving;
    /// Accepting, answering probes and summing refusals.
    std::vector<TaskHandle> tasks;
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

Task<void> RelayServer::Core::accept_clients(std::shared_ptr<Core> core) {
    while (!core->stopped) {
        auto [error, socket] = co_await core->acceptor.async_accept(as_result);
        if (core->stopped)
            break;
        if (error) {
            core->accept_retry.expires_after(accept_retry_delay);
            co_await core->accept_retry.async_wait(as_result);
            continue;
        }
        take(core, std::move(socket));
    }
}

// Counted here, not once its task runs, so that a burst of connections cannot pass the bounds.
// Beyond them the socket closes as it goes out of scope, before any TLS work.
void RelayServer::Core::take(const std::shared_ptr<Core>& core, tcp::socket socket) {
    std::erase_if(core->serving, [](const auto& entry) { return entry.second.finished(); });
    error_code ignored;
    const auto remote = socket.remote_endpoint(ignored);
    const auto from = ClientAddress::of(remote.address());
    const auto id = core->admission.accept(from);
    if (!id) {
        core->log_refusal(from, fmt::format("refused {}: {}", endpoint_text(remote),
                                            describe(id.error(), core->limits)));
        return;
    }
    auto session = std::make_shared<Session>(*id, from, endpoint_text(remote));
    core->sessions.emplace(*id, session);
    core->serving.emplace(*id, TaskHandle::spawn(core->context.get_executor(),
                                                 serve(core, session, std::move(socket))));
}

Task<void> RelayServer::Core::serve(std::shared_ptr<Core> core, std::shared_ptr<Session> session,
                                    tcp::socket socket) {
    if (co_await core->open(session, std::move(socket)) && co_await core->prove(session) &&
        !core->stopped && co_await core->admit(session)) {
        co_await core->relay_from(session);
        core->leave(*session);
    }
    core->admission.end(session->id);
    core->sessions.erase(session->id);
    if (session->channel)
        session->channel->abort();
}

// The handshake's time counts from acceptance; a connection that says nothing at first is
// closed much sooner, as it holds a place that a client could have.
Task<bool> RelayServer::Core::open(std::shared_ptr<Session> session, tcp::socket socket) {
    const auto accepted_at = Clock::now();
    auto waiting = std::make_shared<tcp::socket>(std::move(socket));
    if (!co_await first_byte_within(waiting, limits.first_byte_time)) {
        if (!stopped)
            log_refusal(session->address,
                        fmt::format("no relay connection from {}: it sent nothing for {} ms",
                                    session->remote, limits.first_byte_time.count()));
        co_return false;
    }
    error_code ignored;
    waiting->set_option(tcp::no_delay(true), ignored);
    session->channel = make_accepted_channel(std::move(*waiting), tls, channel_limits());
    session->handshake_deadline.emplace(context, accepted_at + limits.handshake_time);
    abort_at(*session->handshake_deadline, session->channel);
    const auto error = co_await session->channel->open();
    if (error && !stopped)
        log_refusal(session->address, fmt::format("no relay connection from {}: {}",
                                                  session->remote, error.message()));
    co_return !error;
}

Task<bool> RelayServer::Core::prove(std::shared_ptr<Session> session) {
    Nonce nonce;
    crypto::secure_random_fill(nonce);
    if (co_await session->channel->write(encode_frame(ServerChallenge{nonce})))
        co_return false;
    const auto message = co_await session->channel->read();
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
    session->key = proof->key;
    session->handshake_deadline.reset();
    co_return true;
}

Task<bool> RelayServer::Core::refuse(std::shared_ptr<Session> session, CloseReason reason,
                                     std::string why) {
    log_refusal(session->address, fmt::format("refused {}: {}", session->remote, why));
    co_await session->channel->close(reason);
    co_return false;
}

Task<bool> RelayServer::Core::admit(std::shared_ptr<Session> session) {
    const auto admitted = admission.admit(session->id, session->key, Clock::now());
    if (!admitted)
        co_return co_await refuse(session, CloseReason::Full, describe(admitted.error(), limits));
    session->sender.emplace(context.get_executor(), limits.client_queue);
    session->sender->send(encode_frame(ServerAccepted{}));
    session->sender->attach(session->channel);
    if (admitted->replaced) {
        // The older connection counts no more; it is closed after what it is still sent.
        if (const auto older = sessions.find(*admitted->replaced); older != sessions.end())
            close(*older->second, CloseReason::Replaced);
    }
    log(fmt::format("connected {} from {}", to_hex(session->key), session->remote));
    co_return true;
}

Task<void> RelayServer::Core::relay_from(std::shared_ptr<Session> session) {
    for (;;) {
        auto message = co_await session->channel->read();
        if (!message)
            co_return;
        // Once closing, reading goes on only until the client answers the close.
        if (session->sender->closing())
            continue;
        auto frame = decode_frame(*message);
        auto* datagram = frame ? std::get_if<SendDatagram>(&*frame) : nullptr;
        if (!datagram) {
            log(fmt::format("closing {} from {}: it sent no datagram frame", to_hex(session->key),
                            session->remote));
            close(*session, CloseReason::ProtocolViolation);
            continue;
        }
        relay(*session, std::move(*datagram));
    }
}

void RelayServer::Core::relay(Session& from, SendDatagram datagram) {
    switch (admission.may_send(from.id, datagram.datagram.size(), Clock::now())) {
    case RelayAdmission::Send::Relay:
        break;
    case RelayAdmission::Send::FirstOverRate:
        log(fmt::format("dropping datagrams from {}: over its send rate", to_hex(from.key)));
        return;
    case RelayAdmission::Send::OverRate:
        return;
    }
    const auto holder = admission.holder(datagram.destination);
    const auto to = holder ? sessions.find(*holder) : sessions.end();
    if (to == sessions.end() || to->second->sender->closing())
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

void RelayServer::Core::leave(Session& session) {
    admission.end(session.id);
    session.sender->detach();
    log(fmt::format("disconnected {} from {}", to_hex(session.key), session.remote));
}

Task<void> RelayServer::Core::answer_probes(std::shared_ptr<Core> core) {
    std::array<Byte, probe_buffer_size> buffer;
    udp::endpoint from;
    while (!core->stopped) {
        auto [error, size] =
            co_await core->probe_socket.async_receive_from(asio::buffer(buffer), from, as_result);
        if (core->stopped || error == asio::error::operation_aborted)
            break;
        if (error)
            continue;
        if (auto answer = answer_address_request(ByteView(buffer.data(), size), from))
            co_await core->probe_socket.async_send_to(asio::buffer(*answer), from, as_result);
    }
}

Task<void> RelayServer::Core::sum_refusals(std::shared_ptr<Core> core) {
    runtime::Interval interval(core->context.get_executor(), core->limits.refusal_log_interval);
    for (;;) {
        co_await interval.tick();
        for (const auto& line : core->refusals.sum(core->limits.refusal_log_interval))
            core->log(line);
    }
}

void RelayServer::Core::stop() {
    if (std::exchange(stopped, true))
        return;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    probe_socket.close(ignored);
    accept_retry.cancel();
    for (auto& task : tasks)
        task.abort();
    for (const auto& [id, session] : sessions) {
        if (session->sender) {
            close(*session, CloseReason::ShuttingDown);
            continue;
        }
        // In its handshake: it ends at once, waiting for its first byte or not.
        if (session->channel)
            session->channel->abort();
        if (const auto task = serving.find(id); task != serving.end())
            task->second.abort();
    }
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
    const auto executor = context.get_executor();
    core->tasks.push_back(TaskHandle::spawn(executor, Core::accept_clients(core)));
    core->tasks.push_back(TaskHandle::spawn(executor, Core::answer_probes(core)));
    core->tasks.push_back(TaskHandle::spawn(executor, Core::sum_refusals(core)));
    return std::unique_ptr<RelayServer>(new RelayServer(std::move(core)));
}

RelayServer::RelayServer(std::shared_ptr<Core> core) : core_(std::move(core)) {}

RelayServer::~RelayServer() {
    core_->stop();
    core_->log_sink = nullptr;
    for (auto& [id, task] : core_->serving)
        task.abort();
}

std::uint16_t RelayServer::port() const {
    return core_->port;
}

void RelayServer::stop() {
    core_->stop();
}

} // namespace platform::relay
