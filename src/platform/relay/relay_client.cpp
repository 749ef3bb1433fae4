/*
 * Keeps a relay connection going from one coroutine. start() checks the URL, prepares TLS and
 * spawns keep_connected(), which dials, proves the key, passes incoming datagrams to the handler
 * until the channel fails, then waits and dials again. Outgoing datagrams go through one
 * FrameSender that outlasts the channels, so what is queued during an outage goes out on the next
 * accepted connection. The public object is a thin shell over a Core that the coroutine also owns,
 * and `closed` tells the coroutine that the shell is gone.
 */
#include "platform/relay/relay_client.hpp"

#include "platform/base/invariant.hpp"
#include "platform/relay/frame_channel.hpp"
#include "platform/relay/frame_sender.hpp"
#include "platform/relay/reconnect_backoff.hpp"
#include "platform/relay/relay_frame.hpp"
#include "platform/relay/tls_contexts.hpp"
#include "platform/runtime/task_handle.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <string>
#include <utility>

namespace platform::relay {
namespace {

namespace asio = boost::asio;

constexpr ChannelLimits client_channel_limits{max_frame_size, relay_client_handshake_time,
                                              relay_client_keep_alive};

/// Where an http or https URL leads: its host, port, and path with query.
DialTarget dial_target(const url::Url& relay_url, bool secure) {
    if (!relay_url.host())
        invariant_broken("an http or https URL without a host");
    const auto& host = *relay_url.host();
    DialTarget target;
    target.host_is_domain = host.kind() == url::HostKind::Domain;
    // An IPv6 host such as "[::1]" is dialled as "::1", while the host header below keeps the
    // brackets: "[::1]:8443" when the URL names port 8443.
    target.host = host.kind() == url::HostKind::Ipv6
                      ? host.text().substr(1, host.text().size() - 2) // without the brackets
                      : host.text();
    target.port = relay_url.port().value_or(secure ? 443 : 80);
    target.host_header = host.text();
    if (relay_url.port())
        target.host_header += ":" + std::to_string(*relay_url.port());
    target.target = relay_url.path();
    if (relay_url.query())
        target.target += "?" + *relay_url.query();
    return target;
}

} // namespace

// Shared by the client and its coroutine, so it outlives a client that is dropped while the
// coroutine is suspended or inside a handler. `context` is only a reference and must outlive the
// core.
struct RelayClient::Core {
    Core(asio::io_context& io, DialTarget dial, std::shared_ptr<asio::ssl::context> client_tls,
         const crypto::Ed25519KeyPair& key_pair, RelayClientHandlers client_handlers)
        : context(io), target(std::move(dial)), tls(std::move(client_tls)), key(key_pair),
          handlers(std::move(client_handlers)), sender(io.get_executor(), relay_client_queue_limit),
          wait(io) {}

    static asio::awaitable<void> keep_connected(std::shared_ptr<Core> self);
    asio::awaitable<void> connect_and_receive();
    asio::awaitable<bool> handshake(FrameChannel& channel);
    void receive(ByteView message);
    void send(const crypto::Ed25519PublicKey& to, ByteView datagram);
    void close();

    asio::io_context& context;
    DialTarget target;
    std::shared_ptr<asio::ssl::context> tls; // none for http
    crypto::Ed25519KeyPair key;
    // Kept until the last task has ended, but never called once closed.
    RelayClientHandlers handlers;
    FrameSender sender;
    // The latest dial's channel, a member so that close() can abort it.
    std::shared_ptr<FrameChannel> channel;
    asio::steady_timer wait;
    ReconnectBackoff backoff{relay_reconnect_first_wait, relay_reconnect_longest_wait};
    bool connected = false;
    bool closed = false;
    /// Holds its own core until it ends; closing cancels it.
    std::optional<runtime::TaskHandle> connecting;
};

asio::awaitable<void> RelayClient::Core::keep_connected(std::shared_ptr<Core> self) {
    while (!self->closed) {
        co_await self->connect_and_receive();
        self->sender.detach();
        // Cleared before the handler runs, so that connected() already answers false there. A dial
        // that was never accepted reports no loss.
        if (std::exchange(self->connected, false) && !self->closed &&
            self->handlers.connection_changed)
            self->handlers.connection_changed(false);
        // The handler may have dropped the client. The cancel in close() would then have come
        // before the timer was started below, and could not cut that wait short.
        if (self->closed)
            break;
        // Failures in a row wait 100, 200, 400 and so on up to 6400 ms, then 10000 ms each time.
        // After an accepted connection the wait is 100 ms again.
        self->wait.expires_after(self->backoff.next());
        co_await self->wait.async_wait(as_result);
    }
}

asio::awaitable<void> RelayClient::Core::connect_and_receive() {
    channel = make_dialled_channel(context.get_executor(), tls, target, client_channel_limits);
    const auto current = channel;
    asio::steady_timer deadline(context, relay_client_handshake_time);
    // One deadline covers everything from resolving the host to the server's answer. When it
    // expires, the abort makes the pending step fail and handshake() returns false.
    abort_at(deadline, current);
    const bool accepted = co_await handshake(*current);
    // Without this the deadline would cut off an accepted connection 10 seconds after it was
    // dialled.
    deadline.cancel();
    if (accepted && !closed) {
        connected = true;
        backoff.reset();
        // Attached only after acceptance: the handshake writes to the channel itself, which takes
        // one write at a time, and queued frames must not reach the server ahead of the proof.
        sender.attach(current);
        if (handlers.connection_changed)
            handlers.connection_changed(true);
        while (!closed) {
            const auto message = co_await current->read();
            // close() may have run during the read, and no handler may be called after that.
            if (!message || closed)
                break;
            receive(*message);
        }
    }
    // Reached after a failed handshake as well as a lost connection; it also fails a write the
    // sender still has in progress.
    current->abort();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
asio::awaitable<bool> RelayClient::Core::handshake(FrameChannel& dialled) {
    // An error code is true when it holds an error, so true means failure here and for the write
    // below.
    if (co_await dialled.open())
        co_return false;
    const auto challenge_message = co_await dialled.read();
    if (!challenge_message)
        co_return false;
    const auto challenge = decode_frame(*challenge_message);
    const auto* nonce = challenge ? std::get_if<ServerChallenge>(&*challenge) : nullptr;
    // A first message that cannot be decoded, or is no challenge, ends the attempt before anything
    // is signed.
    if (!nonce || co_await dialled.write(encode_frame(make_proof(key, nonce->nonce))))
        co_return false;
    const auto answer_message = co_await dialled.read();
    if (!answer_message)
        co_return false;
    const auto answer = decode_frame(*answer_message);
    co_return answer&& std::holds_alternative<ServerAccepted>(*answer);
}

void RelayClient::Core::receive(ByteView message) {
    const auto frame = decode_frame(message);
    const auto* datagram = frame ? std::get_if<ReceivedDatagram>(&*frame) : nullptr;
    // Anything else breaks the protocol; a server that sends it loses nothing by being ignored.
    if (datagram && handlers.datagram)
        handlers.datagram(datagram->source, datagram->datagram);
}

void RelayClient::Core::send(const crypto::Ed25519PublicKey& to, ByteView datagram) {
    // Not being connected is no reason to drop: the frame waits in the sender's queue. The
    // datagram is copied into the frame, so the caller may reuse its buffer on return.
    if (closed || datagram.empty() || datagram.size() > max_datagram_size)
        return;
    sender.send(encode_frame(SendDatagram{to, Bytes(datagram.begin(), datagram.end())}));
}

void RelayClient::Core::close() {
    // Set first, so that whatever the calls below wake finds the client closed. Frames still
    // queued are given up, since the sender loses its channel and gets no other.
    closed = true;
    wait.cancel();
    sender.detach();
    if (channel)
        channel->abort();
    if (connecting)
        connecting->abort();
}

Result<std::unique_ptr<RelayClient>, RelayClientError>
RelayClient::start(asio::io_context& context, const url::Url& relay_url,
                   const crypto::Ed25519KeyPair& key, RelayClientOptions options,
                   RelayClientHandlers handlers) {
    const auto& scheme = relay_url.scheme();
    if (scheme != "http" && scheme != "https")
        return std::unexpected(relay_client_error::UnsupportedScheme{scheme});
    const bool secure = scheme == "https";
    std::shared_ptr<asio::ssl::context> tls;
    if (secure) {
        // Made once and shared by each later dial. Bad trust anchors are reported here, before any
        // task exists, while a failed dial is no error of start() and only leads to a retry.
        auto made = client_tls_context(options.extra_trust_anchors);
        if (!made)
            return std::unexpected(relay_error::Tls{made.error()});
        tls = std::move(*made);
    }
    auto core = std::make_shared<Core>(context, dial_target(relay_url, secure), std::move(tls), key,
                                       std::move(handlers));
    core->connecting.emplace(
        runtime::TaskHandle::spawn(context.get_executor(), Core::keep_connected(core)));
    return std::unique_ptr<RelayClient>(new RelayClient(std::move(core)));
}

RelayClient::RelayClient(std::shared_ptr<Core> core) : core_(std::move(core)) {}

RelayClient::~RelayClient() {
    // Dropping `core_` alone would end nothing, since the coroutine holds the core too.
    core_->close();
}

void RelayClient::send(const crypto::Ed25519PublicKey& to, ByteView datagram) {
    core_->send(to, datagram);
}

bool RelayClient::connected() const {
    return core_->connected;
}

const std::string& RelayClient::host() const {
    return core_->target.host;
}

std::uint16_t RelayClient::port() const {
    return core_->target.port;
}

} // namespace platform::relay
