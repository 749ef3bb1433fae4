/*
 * Runs discovery as coroutines around one shared Core. The packet receivers, the link watcher and
 * the timer put Input values on a bounded queue; the driver takes them one at a time, feeds the
 * DiscoveryState, sends the packets it yields and hands its events to the subscribers. The
 * coroutines hold Core by shared_ptr, so it can outlive the DnssdService that started it, and
 * stop() is what asks them to end. Core has no lock, so everything that touches it has to run on
 * the executor's loop.
 */
#include "platform/dnssd/dnssd_service.hpp"

#include "platform/dnssd/discovery_state.hpp"
#include "platform/dnssd/interface_scan.hpp"
#include "platform/dnssd/multicast_socket.hpp"
#include "platform/dnssd/netlink_watch.hpp"
#include "platform/runtime/task_handle.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <map>
#include <set>

namespace platform::dnssd {
namespace {

using boost::asio::ip::udp;
using runtime::QueueReceiver;
using runtime::QueueSender;
using runtime::Task;
using runtime::TaskHandle;

// Makes an awaited operation return its error code in a tuple instead of throwing, so the loops
// below can choose between ending and going on.
constexpr auto as_result = boost::asio::as_tuple(boost::asio::use_awaitable);

struct PacketInput {
    unsigned interface_index = 0;
    addressing::SocketAddress source;
    Bytes bytes;
};
struct LinksChanged {};
struct Tick {};
using Input = std::variant<PacketInput, LinksChanged, Tick>;

/// Packets and changes waiting for the driver; receivers wait while it is full.
constexpr std::size_t input_queue_capacity = 64;
/// One byte more than a message may have, so that a longer datagram shows itself.
constexpr std::size_t receive_buffer_size = max_message_size + 1;

// Shared between Core::links and the receiver coroutine, so erasing the map entry does not destroy
// a socket on which a receive is still pending.
struct LinkSocket {
    LinkSocket(unsigned index, bool is_v4, udp::socket open_socket)
        : interface_index(index), v4(is_v4), socket(std::move(open_socket)) {}
    unsigned interface_index;
    bool v4;
    udp::socket socket;
};

using LinkKey = std::pair<unsigned, bool>; // interface index, IPv4

// Tells an abort from an ordinary wake: timer.cancel() ends a wait with operation_aborted too, so
// the error code alone cannot decide.
Task<bool> cancelled() {
    const auto state = co_await boost::asio::this_coro::cancellation_state;
    co_return state.cancelled() != boost::asio::cancellation_type::none;
}

} // namespace

struct DnssdService::Core {
    Core(const runtime::Executor& where, DiscoveryState discovery, NetlinkWatch watch,
         QueueSender<Input> input_sender)
        : executor(where), state(std::move(discovery)), netlink(std::move(watch)), timer(where),
          inputs(std::move(input_sender)) {}

    struct Link {
        std::shared_ptr<LinkSocket> socket;
        TaskHandle receiver;
    };

    runtime::Executor executor;
    DiscoveryState state;
    NetlinkWatch netlink;
    boost::asio::steady_timer timer;
    QueueSender<Input> inputs;
    std::vector<QueueSender<DiscoveryEvent>> subscribers;
    std::map<LinkKey, Link> links;
    std::vector<TaskHandle> tasks;

    // The coroutines are static and take the pointer by value: the copy in the coroutine frame
    // keeps Core alive across suspensions, which a bare `this` would not.
    static Task<void> run_driver(std::shared_ptr<Core> core, QueueReceiver<Input> inputs);
    static Task<void> run_timer(std::shared_ptr<Core> core);
    static Task<void> watch_links(std::shared_ptr<Core> core);
    static Task<void> receive_packets(std::shared_ptr<Core> core, std::shared_ptr<LinkSocket> link);

    void refresh_links(TimePoint now, const std::shared_ptr<Core>& self);
    void send(const Bytes& packet);
    Task<void> deliver_events();
    void stop();
};

Task<void> DnssdService::Core::run_driver(std::shared_ptr<Core> core, QueueReceiver<Input> inputs) {
    while (auto input = co_await inputs.receive()) {
        const TimePoint now = std::chrono::steady_clock::now();
        if (const auto* packet = std::get_if<PacketInput>(&*input)) {
            core->state.receive(
                now, ReceivedPacket{packet->interface_index, packet->source, packet->bytes});
        } else if (std::holds_alternative<LinksChanged>(*input)) {
            core->refresh_links(now, core);
        }
        // Runs after every input, which is why a Tick needs no branch of its own. The input is
        // applied first, so what it makes due can go out in the same round.
        core->state.advance(now);
        for (const auto& bytes : core->state.take_packets())
            core->send(bytes);
        // Waits while a subscriber's queue is full. No input is taken meanwhile, and once 64 are
        // queued the timer and the link watcher wait as well as the receivers.
        co_await core->deliver_events();
        core->timer.cancel(); // the timer task reads the next wake afresh
    }
}

/// Ticks the driver whenever the state's next wake comes; a cancelled wait reads it again.
Task<void> DnssdService::Core::run_timer(std::shared_ptr<Core> core) {
    for (;;) {
        core->timer.expires_at(core->state.next_wake());
        auto [error] = co_await core->timer.async_wait(as_result);
        if (co_await cancelled())
            co_return;
        // A wait ended by timer.cancel() carries an error and sends no Tick; the loop only goes
        // round to set the new expiry.
        if (!error && !co_await core->inputs.send(Tick{}))
            co_return;
    }
}

// Sends one LinksChanged for each return of changed(), which has already folded a burst of kernel
// messages into one.
Task<void> DnssdService::Core::watch_links(std::shared_ptr<Core> core) {
    while (co_await core->netlink.changed()) {
        if (!co_await core->inputs.send(LinksChanged{}))
            co_return;
    }
}

Task<void> DnssdService::Core::receive_packets(std::shared_ptr<Core> core,
                                               std::shared_ptr<LinkSocket> link) {
    Bytes buffer(receive_buffer_size);
    for (;;) {
        udp::endpoint from;
        auto [error, size] =
            co_await link->socket.async_receive_from(boost::asio::buffer(buffer), from, as_result);
        if (error == boost::asio::error::operation_aborted ||
            error == boost::asio::error::bad_descriptor || co_await cancelled()) {
            co_return;
        }
        // A datagram over the limit fills the buffer to max_message_size + 1 bytes and is dropped,
        // as its tail may be cut off; one of exactly max_message_size passes.
        if (error || size > max_message_size)
            continue;
        // The bytes are copied out because the next receive overwrites the buffer while this
        // packet may still be queued.
        PacketInput packet{link->interface_index,
                           addressing::SocketAddress{from.address(), from.port()},
                           Bytes(buffer.begin(), buffer.begin() + static_cast<long>(size))};
        if (!co_await core->inputs.send(std::move(packet)))
            co_return;
    }
}

// Brings the open sockets in line with a fresh scan. Interface 3 with IPv4 and IPv6 addresses
// wants the keys (3, true) and (3, false), hence two sockets and two receivers. A key that is
// already open is left alone, so an address change within a family does not disturb its socket.
void DnssdService::Core::refresh_links(TimePoint now, const std::shared_ptr<Core>& self) {
    auto interfaces = scan_interfaces();
    std::set<LinkKey> wanted;
    for (const auto& link : interfaces) {
        for (bool v4 : {true, false}) {
            if (link.has_family(v4))
                wanted.insert({link.index, v4});
        }
    }
    // Moves the scan into the state, so `wanted` has to be built before this.
    state.set_interfaces(now, std::move(interfaces));
    std::erase_if(links, [&](const auto& entry) { return !wanted.contains(entry.first); });
    for (const auto& key : wanted) {
        if (links.contains(key))
            continue;
        auto socket = open_multicast_socket(executor, key.first, key.second);
        if (!socket)
            continue; // refused for now; the next change of the interfaces tries again
        auto link = std::make_shared<LinkSocket>(key.first, key.second, std::move(*socket));
        TaskHandle receiver = TaskHandle::spawn(executor, receive_packets(self, link));
        links.emplace(key, Link{std::move(link), std::move(receiver)});
    }
}

void DnssdService::Core::send(const Bytes& packet) {
    for (auto& [key, link] : links) {
        // A link that refuses a packet, as IPv6 on loopback and tentative addresses do, is
        // skipped: the next announcement goes out again.
        boost::system::error_code error;
        link.socket->socket.send_to(boost::asio::buffer(packet),
                                    multicast_group(key.second, key.first), 0, error);
    }
}

Task<void> DnssdService::Core::deliver_events() {
    for (auto& event : state.take_events()) {
        // A copy of each sender: `subscribe` may add to the list while a full queue waits.
        const std::vector<QueueSender<DiscoveryEvent>> receivers = subscribers;
        for (const auto& sender : receivers) {
            // A closed queue hands the event back; its sender is forgotten below.
            (void)co_await sender.send(event);
        }
    }
    // Runs even when there were no events, so a closed subscriber goes at the next input. Nothing
    // suspends here, so `subscribe` cannot change the list meanwhile.
    std::erase_if(subscribers, [](const auto& sender) { return sender.is_closed(); });
}

// A plain function, since the destructor and the move assignment call it and cannot await. The
// goodbye goes first, while the sockets are still in use; the aborts come before the timer's
// cancel, so that run_timer does not take that wake for a new expiry.
void DnssdService::Core::stop() {
    if (auto goodbye = state.goodbye_packet())
        send(*goodbye);
    for (auto& task : tasks)
        task.abort();
    for (auto& [key, link] : links)
        link.receiver.abort();
    timer.cancel();
}

DnssdService::DnssdService(std::shared_ptr<Core> core) : core_(std::move(core)) {}
DnssdService::DnssdService(DnssdService&&) noexcept = default;
// Stops the core held so far before replacing it: dropping the pointer alone would not end the
// tasks, which hold Core themselves.
DnssdService& DnssdService::operator=(DnssdService&& other) noexcept {
    if (core_)
        core_->stop();
    core_ = std::move(other.core_);
    return *this;
}
DnssdService::~DnssdService() {
    if (core_)
        core_->stop();
}

Result<DnssdService, DnssdError> DnssdService::start(const runtime::Executor& executor,
                                                     ServiceSettings settings) {
    auto type = ServiceType::from_name(settings.service_name);
    if (!type)
        return std::unexpected(dnssd_error::InvalidServiceName{settings.service_name});
    // The watch comes first, so that no change between it and the first look is missed.
    auto watch = NetlinkWatch::open(executor);
    if (!watch)
        return std::unexpected(dnssd_error::NoInterfaceWatch{});
    const TimePoint now = std::chrono::steady_clock::now();
    DiscoveryState state(DiscoverySettings{*type, settings.own_key, settings.advertise}, now);
    auto [input_sender, input_receiver] = runtime::make_bounded_queue<Input>(input_queue_capacity);
    auto core = std::make_shared<Core>(executor, std::move(state), std::move(*watch), input_sender);
    // Opens the first sockets before the driver is spawned; packets received until it runs wait in
    // the input queue.
    core->refresh_links(now, core);
    core->tasks.push_back(
        TaskHandle::spawn(executor, Core::run_driver(core, std::move(input_receiver))));
    core->tasks.push_back(TaskHandle::spawn(executor, Core::run_timer(core)));
    core->tasks.push_back(TaskHandle::spawn(executor, Core::watch_links(core)));
    return DnssdService(std::move(core));
}

runtime::QueueReceiver<DiscoveryEvent> DnssdService::subscribe() {
    auto [sender, receiver] = runtime::make_bounded_queue<DiscoveryEvent>(event_queue_capacity);
    core_->subscribers.push_back(std::move(sender));
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
}

Result<void, DnssdError> DnssdService::publish(ServiceData data) {
    if (!core_->state.publish(std::chrono::steady_clock::now(), std::move(data)))
        return std::unexpected(dnssd_error::NotAnnounceable{max_addresses_per_family});
    // Makes run_timer read next_wake again. The packets themselves are sent by the driver on a
    // later input, not from here.
    core_->timer.cancel();
    return {};
}

} // namespace platform::dnssd
