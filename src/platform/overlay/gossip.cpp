/*
 * Connects callers on any thread to the driver on the layer's own thread. `Gossip` shares one
 * `Core`, and its calls post messages to the control queue; each subscription adds a bounded
 * command queue towards the driver and a broadcast channel of events back. A shared `Lease` ties
 * the sender and the event stream together, and its end posts the unsubscribe. Shutdown is one
 * more control message, followed by a join of the driver's task.
 */
#include "platform/overlay/gossip.hpp"

#include "platform/crypto/secure_random.hpp"
#include "platform/overlay/driver.hpp"
#include "platform/runtime/loop.hpp"

namespace platform::overlay {

namespace gossip_detail {

/// The layer's thread and its driver. The thread goes last, after the driver's tasks ended.
struct Core {
    // The order matters: the driver needs the receiving half and the seed, and its `run` task may
    // start on the other thread as soon as it is spawned, so everything it uses must exist by
    // then.
    Core(std::shared_ptr<Transport> transport, const Settings& settings) : settings(settings) {
        auto [sender, receiver] = runtime::make_unbounded_queue<Control>();
        control.emplace(std::move(sender));
        ByteArray<32> seed;
        crypto::secure_random_fill(seed);
        driver =
            std::make_unique<Driver>(std::move(transport), settings, seed, std::move(receiver));
        run = runtime::TaskHandle::spawn(spawner.executor(), driver->run());
    }
    // The task runs inside `*driver`, so it has to end before the members are destroyed. Members
    // go in reverse order of declaration, which puts the driver before the spawner.
    ~Core() {
        (void)control->try_send(ShutdownControl{});
        spawner.block_on(run->join());
    }

    Settings settings;
    runtime::ActorSpawner spawner;
    std::optional<runtime::QueueSender<Control>> control;
    std::unique_ptr<Driver> driver;
    std::optional<runtime::TaskHandle> run;
    // Atomic because `subscribe` may run on several threads at once and each needs its own id.
    std::atomic<std::uint64_t> next_subscription{0};
};

} // namespace gossip_detail

using namespace gossip_detail;

TopicSender::TopicSender(runtime::QueueSender<Command> queue, std::shared_ptr<Lease> lease,
                         std::size_t max_message_size)
    : queue_(std::move(queue)), lease_(std::move(lease)), max_message_size_(max_message_size) {}

runtime::Task<Result<void, GossipError>> TopicSender::broadcast(Bytes payload) const {
    // Tested before anything is queued, so a refused payload takes no room; one of exactly the
    // maximum size passes.
    if (payload.size() > max_message_size_)
        co_return std::unexpected(gossip_error::TooLarge{payload.size(), max_message_size_});
    auto shared = std::make_shared<const Bytes>(std::move(payload));
    if (!co_await queue_.send(BroadcastCommand{std::move(shared)}))
        co_return std::unexpected(gossip_error::Closed{});
    co_return Result<void, GossipError>{};
}

runtime::Task<Result<void, GossipError>> TopicSender::join_peers(std::vector<PeerId> peers) const {
    if (!co_await queue_.send(JoinCommand{std::move(peers)}))
        co_return std::unexpected(gossip_error::Closed{});
    co_return Result<void, GossipError>{};
}

TopicEvents::TopicEvents(runtime::BroadcastReceiver<Event> receiver,
                         std::shared_ptr<NeighborSnapshot> snapshot, std::shared_ptr<Lease> lease)
    : receiver_(std::move(receiver)), snapshot_(std::move(snapshot)), lease_(std::move(lease)) {}

// The set is updated before the event is returned, so the caller sees both in step. Inserting a
// present peer or erasing an absent one changes nothing, which keeps repeats after a refresh
// harmless.
runtime::Task<Result<Event, GossipError>> TopicEvents::next() {
    auto received = co_await receiver_.receive();
    if (received) {
        if (const auto* up = std::get_if<event::NeighborUp>(&*received))
            neighbors_.insert(up->peer);
        if (const auto* down = std::get_if<event::NeighborDown>(&*received))
            neighbors_.erase(down->peer);
        co_return std::move(*received);
    }
    if (received.error().is<runtime::Lagged>()) {
        // The driver's thread shares this list, so it is copied under the lock. It replaces the
        // set whole, since the skipped events may have included ups and downs.
        std::lock_guard lock(snapshot_->mutex);
        neighbors_ = std::set<PeerId>(snapshot_->peers.begin(), snapshot_->peers.end());
        co_return event::Lagged{};
    }
    co_return std::unexpected(gossip_error::Closed{});
}

Result<Gossip, GossipError> Gossip::start(std::shared_ptr<Transport> transport, Settings settings) {
    // Tested before `Core` is built, as its constructor already starts the driver.
    if (settings.max_message_size < min_message_size)
        return std::unexpected(
            gossip_error::MessageSizeTooSmall{settings.max_message_size, min_message_size});
    return Gossip(std::make_shared<Core>(std::move(transport), settings));
}

Subscription Gossip::subscribe(const TopicId& topic, std::vector<PeerId> bootstrap) {
    const auto& bounds = core_->settings.bounds;
    auto [commands, command_receiver] =
        runtime::make_bounded_queue<Command>(bounds.commands_per_subscription);
    auto [events, event_receiver] = runtime::make_broadcast<Event>(bounds.events_per_subscription);
    auto snapshot = std::make_shared<NeighborSnapshot>();
    const auto id = core_->next_subscription++;
    // Made before the subscribe message is posted, and held here until both handles have a copy.
    // Its unsubscribe can therefore only be posted after the subscribe with the same id.
    auto lease = std::make_shared<Lease>(*core_->control, id);
    // After shutdown the control queue takes nothing: the halves given to it are dropped, so
    // the subscription is closed from the start.
    (void)core_->control->try_send(SubscribeControl{
        // The snapshot is copied, not moved, because the driver writes to the same object that the
        // event stream reads on a lag.
        id, topic, std::move(bootstrap), std::move(command_receiver), std::move(events), snapshot});
    return Subscription{TopicSender(std::move(commands), lease, core_->settings.max_message_size),
                        TopicEvents(std::move(event_receiver), std::move(snapshot), lease)};
}

void Gossip::handle_incoming(quic::Connection connection) {
    (void)core_->control->try_send(IncomingControl{std::move(connection)});
}

runtime::Task<void> Gossip::shutdown() {
    (void)core_->control->try_send(ShutdownControl{});
    // Waits without blocking the calling thread, unlike the destructor of `Core`, which joins the
    // same task again when the last handle goes.
    co_await core_->run->join();
}

Counters Gossip::counters() const {
    // Reads the driver directly, without a control message. It also works after shutdown, because
    // the driver lives as long as `Core`.
    return core_->driver->counters();
}

} // namespace platform::overlay
