#pragma once

// The driver of the protocol state: it owns the connections, their streams and the timers, and
// carries out what the state asks for. Everything here runs on the layer's one thread; other
// threads reach it only through the control queue. Internal to the layer.

#include "platform/overlay/gossip.hpp"
#include "platform/runtime/task_handle.hpp"

#include <atomic>
#include <map>
#include <mutex>

namespace platform::overlay::gossip_detail {

/// A topic's active view as the driver last left it, for readers that lagged.
struct NeighborSnapshot {
    std::mutex mutex;
    std::vector<PeerId> peers;
};

struct SubscribeControl {
    std::uint64_t id;
    TopicId topic;
    std::vector<PeerId> bootstrap;
    runtime::QueueReceiver<Command> commands;
    runtime::BroadcastSender<Event> events;
    std::shared_ptr<NeighborSnapshot> snapshot;
};
struct UnsubscribeControl {
    std::uint64_t id;
};
struct IncomingControl {
    quic::Connection connection;
};
struct ShutdownControl {};
using Control =
    std::variant<SubscribeControl, UnsubscribeControl, IncomingControl, ShutdownControl>;

/// Held by every handle and stream of one subscription; the last one out tells the driver.
struct Lease {
    Lease(runtime::QueueSender<Control> control, std::uint64_t id)
        : control(std::move(control)), id(id) {}
    ~Lease() { (void)control.try_send(UnsubscribeControl{id}); }
    runtime::QueueSender<Control> control;
    std::uint64_t id;
};

/// A frame ready to write: its header, and the payload that follows it uncopied, if any.
struct OutFrame {
    Bytes header;
    Payload payload;
};

class Driver {
public:
    Driver(std::shared_ptr<Transport> transport, Settings settings, const ByteArray<32>& seed,
           runtime::QueueReceiver<Control> control);
    ~Driver();

    /// Serves the control queue until shutdown, then lets go of everything.
    runtime::Task<void> run();
    Counters counters() const;

    // Called back by the driver's own tasks.
    void on_command(const TopicId& topic, Command command);
    void on_frame(const PeerId& from, const Frame& frame);
    void on_reader_ended(std::uint64_t link);
    void on_link_ended(std::uint64_t link);
    void on_dialed(const PeerId& peer, Result<quic::Connection, std::string> connection);
    runtime::Task<void> run_timers();
    FrameLimits frame_limits() const { return state_.frame_limits(); }

private:
    struct Link;
    struct Peer;
    struct Subscriber;

    void handle(Control control);
    void subscribe(SubscribeControl control);
    void unsubscribe(std::uint64_t id);
    void add_link(quic::Connection connection, bool dialled);
    void carry_out(OverlayState::Out& out);
    void send(const PeerId& to, const Frame& frame);
    void close_peer(const PeerId& peer);
    void emit(const TopicId& topic, Event event);
    void start_timer(std::chrono::nanoseconds after, TimerKey key);
    void refresh_snapshots();
    void shut_down();

    std::shared_ptr<Transport> transport_;
    Settings settings_;
    OverlayState state_;
    runtime::QueueReceiver<Control> control_;
    std::map<std::uint64_t, Subscriber> subscribers_;
    std::map<PeerId, Peer> peers_;
    std::map<std::uint64_t, std::unique_ptr<Link>> links_;
    std::uint64_t next_link_ = 0;
    std::multimap<Time, TimerKey> timers_;
    struct Wake;
    std::unique_ptr<Wake> wake_;
    std::optional<runtime::TaskHandle> timer_task_;
    std::vector<runtime::TaskHandle> dials_;
    std::atomic<std::uint64_t> payloads_sent_{0};
    std::atomic<std::uint64_t> deliveries_{0};
    bool stopping_ = false;
};

} // namespace platform::overlay::gossip_detail
