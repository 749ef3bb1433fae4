#include "platform/quic/endpoint_core.hpp"

#include "platform/base/invariant.hpp"
#include "platform/quic/endpoint_relay.hpp"
#include "platform/quic/interface_watcher.hpp"

#include <algorithm>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <ngtcp2/ngtcp2.h>

namespace platform::quic {

namespace {

using boost::asio::ip::udp;

// A client's id for us is one we issued, and we issue them all at this length.
constexpr std::size_t short_header_id_length = 16;
// Datagrams read in one go before the connections they touched write their answers.
constexpr int read_burst = 64;

udp::endpoint to_udp(const addressing::SocketAddress& address) {
    return {address.ip, address.port};
}

std::vector<std::optional<url::Url>> parsed_urls(const std::vector<std::string>& texts) {
    std::vector<std::optional<url::Url>> urls;
    for (const auto& text : texts) {
        auto url = url::Url::parse(text);
        urls.push_back(url ? std::optional(*std::move(url)) : std::nullopt);
    }
    return urls;
}

} // namespace

struct EndpointCore::Socket {
    explicit Socket(boost::asio::io_context& context) : socket(context) {}
    udp::socket socket;
    addressing::SocketAddress bound;
    udp::endpoint sender;
    std::array<Byte, 65536> buffer{};
};

EndpointCore::EndpointCore(EndpointSettings settings, TlsCredentials credentials)
    : id_(addressing::EndpointId::of(settings.key_pair)), key_pair_(settings.key_pair),
      credentials_(std::move(credentials)), transport_(settings.transport),
      lookup_(std::move(settings.lookup)), relay_map_(std::move(settings.relays)),
      relay_urls_(parsed_urls(relay_map_.urls)),
      context_(std::make_unique<boost::asio::io_context>(1)), alpns_(std::move(settings.alpns)) {}

EndpointCore::~EndpointCore() = default;

Result<std::shared_ptr<EndpointCore>, BindError> EndpointCore::bind(EndpointSettings settings) {
    auto credentials = TlsCredentials::make(settings.key_pair);
    if (!credentials)
        return std::unexpected(bind_error::Tls{credentials.error()});
    const auto ipv4 = settings.ipv4_bind;
    const auto ipv6 = settings.ipv6_bind;
    std::shared_ptr<EndpointCore> core(
        new EndpointCore(std::move(settings), std::move(*credentials)));
    for (const auto& address : {ipv4, ipv6}) {
        if (!address)
            continue;
        if (auto opened = core->open(*address); !opened)
            return std::unexpected(opened.error());
    }
    core->watcher_ = InterfaceWatcher::start(*core->context_,
                                             [raw = core.get()] { raw->refresh_own_addresses(); });
    core->work_.emplace(core->context_->get_executor());
    for (auto& socket : core->sockets_)
        core->start_receiving(*socket);
    // Read before the thread starts, so that the own address is known once bind returns.
    core->refresh_own_addresses();
    core->start_relays();
    core->thread_ = std::thread([raw = core.get()] { raw->context_->run(); });
    return core;
}

Result<void, BindError> EndpointCore::open(const addressing::SocketAddress& address) {
    auto socket = std::make_unique<Socket>(*context_);
    boost::system::error_code failure;
    const auto endpoint = to_udp(address);
    socket->socket.open(endpoint.protocol(), failure);
    if (!failure && address.ip.is_v6())
        socket->socket.set_option(boost::asio::ip::v6_only(true), failure);
    if (!failure)
        socket->socket.bind(endpoint, failure);
    if (!failure)
        socket->socket.non_blocking(true, failure);
    if (failure)
        return std::unexpected(bind_error::Socket{address.to_string(), failure.message()});
    const auto local = socket->socket.local_endpoint(failure);
    socket->bound = {local.address(), local.port()};
    sockets_.push_back(std::move(socket));
    return {};
}

void EndpointCore::start_receiving(Socket& socket) {
    socket.socket.async_receive_from(
        boost::asio::buffer(socket.buffer), socket.sender,
        [this, &socket](const boost::system::error_code& failure, std::size_t size) {
            if (failure == boost::asio::error::operation_aborted || !socket.socket.is_open())
                return;
            if (!failure)
                receive(DirectCarrier{socket.sender}, {socket.buffer.data(), size});
            // Take what else is waiting before answering, so that acknowledgements batch.
            for (int more = 1; more < read_burst; ++more) {
                boost::system::error_code again;
                const auto next = socket.socket.receive_from(boost::asio::buffer(socket.buffer),
                                                             socket.sender, 0, again);
                if (again)
                    break;
                receive(DirectCarrier{socket.sender}, {socket.buffer.data(), next});
            }
            flush_touched();
            start_receiving(socket);
        });
}

void EndpointCore::receive(const Carrier& from, ByteView datagram) {
    // ngtcp2 asserts on an empty datagram instead of refusing it.
    if (datagram.empty())
        return;
    const bool long_header = (datagram[0] & 0x80) != 0;
    ngtcp2_version_cid header;
    const bool decoded = ngtcp2_pkt_decode_version_cid(&header, datagram.data(), datagram.size(),
                                                       short_header_id_length) == 0;
    // Version negotiation is unauthenticated and anyone can forge it; we speak one version.
    if (decoded && !(long_header && header.version == 0)) {
        const ConnectionIdBytes id(header.dcid, header.dcid + header.dcidlen);
        if (auto route = routes_.find(id); route != routes_.end()) {
            auto connection = route->second;
            connection->receive(from, datagram);
            touched_.push_back(std::move(connection));
            return;
        }
        if (long_header) {
            if (!closing_)
                accept_new(from, datagram);
            return;
        }
    }
    // The fixed bit cannot tell a short header from anything else, since peers grease it: what
    // no connection of ours takes may be a probe or an address answer.
    if (!long_header)
        receive_probe(from, datagram);
}

void EndpointCore::accept_new(const Carrier& from, ByteView datagram) {
    ngtcp2_pkt_hd header;
    if (ngtcp2_accept(&header, datagram.data(), datagram.size()) != 0)
        return;
    {
        std::lock_guard lock(mutex_);
        if (incoming_.size() >= incoming_queue_bound)
            return;
    }
    auto made = ConnectionCore::server(*this, from, header, alpns(), transport_);
    if (!made)
        return;
    auto connection = std::move(*made);
    connections_.emplace(connection.get(), connection);
    connection->receive(from, datagram);
    touched_.push_back(connection);
    if (connection->finished())
        return;
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(connection));
    incoming_waits_.wake_one();
}

void EndpointCore::flush_touched() {
    auto touched = std::move(touched_);
    touched_.clear();
    for (auto& connection : touched)
        connection->flush();
}

void EndpointCore::send(const Carrier& carrier, ByteView datagram) {
    if (const auto* relayed = std::get_if<RelayedCarrier>(&carrier)) {
        send_relayed(*relayed, datagram);
        return;
    }
    const auto& remote = std::get<DirectCarrier>(carrier).remote;
    for (auto& socket : sockets_) {
        if (socket->bound.ip.is_v4() != remote.address().is_v4())
            continue;
        boost::system::error_code failure;
        // A datagram the kernel cannot take now is as good as lost; the transport resends.
        socket->socket.send_to(boost::asio::buffer(datagram.data(), datagram.size()), remote, 0,
                               failure);
        return;
    }
}

void EndpointCore::receive_probe(const Carrier& from, ByteView datagram) {
    const auto* direct = std::get_if<DirectCarrier>(&from);
    if (direct && heard_relay_address(datagram))
        return;
    const auto message = decode_probe(datagram);
    if (!message)
        return;
    if (const auto* ping = std::get_if<ProbePing>(&*message); ping && direct) {
        // A ping gets one answer, no larger than itself, and only when it names a peer we are
        // connected to, so that nobody can use us to reflect or to amplify. Where one of our
        // connections follows, the answer is a pong, which tells the peer's moving side that
        // the path works; a side that only moves answers with a ping of its own, counted
        // against the pings that came, which opens its NAT as well and asks for the pong it
        // needs.
        const auto connections = connections_with(ping->sender);
        const bool follows = std::ranges::any_of(
            connections, [](const auto& connection) { return !connection->migrates(); });
        if (follows)
            send(from, encode_probe(ProbePong{ping->transaction, id_.public_key()}));
        else if (!connections.empty())
            connections.front()->heard_ping(direct->remote);
    } else if (const auto* pong = std::get_if<ProbePong>(&*message); pong && direct) {
        for (const auto& connection : connections_with(pong->sender))
            connection->heard_pong(pong->transaction, direct->remote);
    } else if (const auto* list = std::get_if<ProbeCandidates>(&*message)) {
        // Addresses count only from a relay, which vouches for the key that sent them.
        const auto* relayed = std::get_if<RelayedCarrier>(&from);
        if (relayed == nullptr)
            return;
        for (const auto& connection : connections_with(relayed->peer)) {
            connection->learn_peer_addresses(list->addresses);
            if (connection->owes_own_addresses())
                tell_own_addresses(*relayed);
        }
    }
}

std::vector<std::shared_ptr<ConnectionCore>>
EndpointCore::connections_with(const crypto::Ed25519PublicKey& peer) {
    std::vector<std::shared_ptr<ConnectionCore>> found;
    for (const auto& [raw, connection] : connections_) {
        const auto& remote = connection->proven_remote();
        if (remote && remote->public_key() == peer)
            found.push_back(connection);
    }
    return found;
}

std::vector<PathChoice::Address> EndpointCore::own_candidates() const {
    std::set<PathChoice::Address> candidates;
    for (const auto& relay : relays_)
        candidates.insert(relay->seen.begin(), relay->seen.end());
    for (const auto& address : own_addresses().ip_addresses)
        candidates.insert(to_udp(address));
    return {candidates.begin(), candidates.end()};
}

void EndpointCore::tell_own_addresses(const RelayedCarrier& via) {
    send(via, encode_probe(ProbeCandidates{own_candidates()}));
}

void EndpointCore::route(const ConnectionIdBytes& id,
                         const std::shared_ptr<ConnectionCore>& connection) {
    routes_[id] = connection;
}

void EndpointCore::unroute(const ConnectionIdBytes& id) {
    routes_.erase(id);
}

void EndpointCore::released(ConnectionCore& connection) {
    const auto found = connections_.find(&connection);
    if (found == connections_.end())
        return;
    // The connection may be running the call that released it: let it go after that.
    boost::asio::post(*context_, [keep = std::move(found->second)] {});
    connections_.erase(found);
    check_closed();
}

Result<std::shared_ptr<ConnectionCore>, ConnectError>
EndpointCore::connect(const addressing::EndpointAddress& address, const std::vector<Alpn>& alpns,
                      const TransportConfig& config) {
    if (closing_)
        return std::unexpected(connect_error::EndpointClosed{});
    std::vector<PathChoice::Address> direct;
    for (const auto& ip : address.ip_addresses)
        direct.push_back(to_udp(ip));
    // Through a relay the first packet gets through whatever stands between the two; the
    // direct addresses are tried beside it, and the connection moves to one that answers. A
    // relay not connected yet is waited for only when there is no direct address to try.
    for (const auto& url : address.relay_urls) {
        const auto relay = relay_for(url);
        if (!relay || (!direct.empty() && !relay_connected(*relay)))
            continue;
        auto made = ConnectionCore::client(*this, RelayedCarrier{*relay, address.id.public_key()},
                                           address.id, alpns, config);
        if (!made)
            return std::unexpected(connect_error::Setup{made.error()});
        auto connection = std::move(*made);
        connections_.emplace(connection.get(), connection);
        connection->learn_peer_addresses(direct);
        connection->flush();
        return connection;
    }
    for (const auto& ip : address.ip_addresses) {
        for (const auto& socket : sockets_) {
            if (socket->bound.ip.is_v4() != ip.ip.is_v4())
                continue;
            auto made =
                ConnectionCore::client(*this, DirectCarrier{to_udp(ip)}, address.id, alpns, config);
            if (!made)
                return std::unexpected(connect_error::Setup{made.error()});
            auto connection = std::move(*made);
            connections_.emplace(connection.get(), connection);
            connection->flush();
            return connection;
        }
    }
    return std::unexpected(connect_error::NoAddress{address.id.to_hex()});
}

void EndpointCore::close(runtime::OneshotSender<bool> done) {
    close_waiters_.push_back(std::move(done));
    begin_close();
}

void EndpointCore::begin_close() {
    closing_ = true;
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        incoming_.clear();
        incoming_waits_.wake_all();
    }
    std::vector<std::shared_ptr<ConnectionCore>> open;
    for (auto& [raw, connection] : connections_)
        open.push_back(connection);
    for (auto& connection : open)
        connection->close(0, "endpoint closed");
    check_closed();
}

void EndpointCore::check_closed() {
    if (!closing_ || !connections_.empty())
        return;
    for (auto& waiter : close_waiters_)
        (void)std::move(waiter).send(true);
    close_waiters_.clear();
    if (!stopping_)
        return;
    // Nothing is left to serve: close what keeps the loop running, so that it runs dry.
    for (auto& socket : sockets_)
        socket->socket.close();
    watcher_.reset();
    stop_relays();
    publishing_.clear();
    work_.reset();
}

void EndpointCore::shut_down() {
    if (std::this_thread::get_id() == thread_.get_id())
        invariant_broken("an endpoint's last handle was dropped on the endpoint's own thread");
    boost::asio::post(*context_, [this] {
        stopping_ = true;
        begin_close();
    });
    thread_.join();
}

std::vector<Alpn> EndpointCore::alpns() const {
    std::lock_guard lock(mutex_);
    return alpns_;
}

void EndpointCore::set_alpns(std::vector<Alpn> alpns) {
    std::lock_guard lock(mutex_);
    alpns_ = std::move(alpns);
}

OwnAddresses EndpointCore::own_addresses() const {
    std::lock_guard lock(mutex_);
    return own_;
}

runtime::Task<std::shared_ptr<ConnectionCore>> EndpointCore::next_incoming() {
    std::unique_lock lock(mutex_);
    while (incoming_.empty() && accepting_)
        co_await incoming_waits_.park(lock);
    if (incoming_.empty())
        co_return nullptr;
    auto connection = std::move(incoming_.front());
    incoming_.pop_front();
    co_return connection;
}

void EndpointCore::refresh_own_addresses() {
    OwnAddresses own;
    for (const auto& socket : sockets_) {
        if (!socket->socket.is_open())
            continue;
        const auto reachable = reachable_addresses(socket->bound);
        own.ip_addresses.insert(reachable.begin(), reachable.end());
    }
    if (relay_connected(0))
        own.relay_urls.insert(relay_map_.urls.front());
    {
        std::lock_guard lock(mutex_);
        if (own == own_ && !own_.ip_addresses.empty())
            return;
        own_ = own;
    }
    publish(std::move(own));
}

void EndpointCore::publish(OwnAddresses own) {
    if (!lookup_)
        return;
    std::erase_if(publishing_, [](const runtime::TaskHandle& task) { return task.finished(); });
    publishing_.push_back(
        runtime::TaskHandle::spawn(context_->get_executor(), lookup_->publish(std::move(own))));
}

} // namespace platform::quic
