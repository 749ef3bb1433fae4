#include "platform/quic/endpoint_core.hpp"

#include "platform/base/invariant.hpp"
#include "platform/quic/interface_watcher.hpp"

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

udp::endpoint to_udp(const SocketAddress& address) {
    return {address.ip, address.port};
}

} // namespace

struct EndpointCore::Socket {
    explicit Socket(boost::asio::io_context& context) : socket(context) {}
    udp::socket socket;
    SocketAddress bound;
    udp::endpoint sender;
    std::array<Byte, 65536> buffer{};
};

EndpointCore::EndpointCore(EndpointSettings settings, TlsCredentials credentials)
    : id_(EndpointId::of(settings.key_pair)), credentials_(std::move(credentials)),
      transport_(settings.transport), lookup_(std::move(settings.lookup)),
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
    core->thread_ = std::thread([raw = core.get()] { raw->context_->run(); });
    return core;
}

Result<void, BindError> EndpointCore::open(const SocketAddress& address) {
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
                receive(Carrier{socket.sender}, {socket.buffer.data(), size});
            // Take what else is waiting before answering, so that acknowledgements batch.
            for (int more = 1; more < read_burst; ++more) {
                boost::system::error_code again;
                const auto next = socket.socket.receive_from(boost::asio::buffer(socket.buffer),
                                                             socket.sender, 0, again);
                if (again)
                    break;
                receive(Carrier{socket.sender}, {socket.buffer.data(), next});
            }
            flush_touched();
            start_receiving(socket);
        });
}

void EndpointCore::receive(const Carrier& from, ByteView datagram) {
    // ngtcp2 asserts on an empty datagram instead of refusing it.
    if (datagram.empty())
        return;
    ngtcp2_version_cid header;
    if (ngtcp2_pkt_decode_version_cid(&header, datagram.data(), datagram.size(),
                                      short_header_id_length) != 0)
        return;
    const bool long_header = (datagram[0] & 0x80) != 0;
    // Version negotiation is unauthenticated and anyone can forge it; we speak one version.
    if (long_header && header.version == 0)
        return;
    const ConnectionIdBytes id(header.dcid, header.dcid + header.dcidlen);
    if (auto route = routes_.find(id); route != routes_.end()) {
        auto connection = route->second;
        connection->receive(datagram);
        touched_.push_back(std::move(connection));
        return;
    }
    if (long_header && !closing_)
        accept_new(from, datagram);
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
    connection->receive(datagram);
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
    for (auto& socket : sockets_) {
        if (socket->bound.ip.is_v4() != carrier.remote.address().is_v4())
            continue;
        boost::system::error_code failure;
        // A datagram the kernel cannot take now is as good as lost; the transport resends.
        socket->socket.send_to(boost::asio::buffer(datagram.data(), datagram.size()),
                               carrier.remote, 0, failure);
        return;
    }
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
EndpointCore::connect(const EndpointAddress& address, const std::vector<Alpn>& alpns,
                      const TransportConfig& config) {
    if (closing_)
        return std::unexpected(connect_error::EndpointClosed{});
    for (const auto& ip : address.ip_addresses) {
        for (const auto& socket : sockets_) {
            if (socket->bound.ip.is_v4() != ip.ip.is_v4())
                continue;
            auto made =
                ConnectionCore::client(*this, Carrier{to_udp(ip)}, address.id, alpns, config);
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
