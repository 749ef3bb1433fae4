/*
 * Runs the overlay state on coroutines: control messages, subscribers' commands, frames from links
 * and due timers are each fed to `state_`, and carry_out turns the outputs into sends, closes,
 * events and new timers. A link has a writer task and a reader task, and a peer without a link is
 * dialled when a frame is to go to it. The driver's tables are used without a lock, so its tasks
 * must not run in parallel; only the neighbour snapshots have a mutex. Once `stopping_` is set,
 * callbacks leave the state alone, and run waits for the tasks before it returns.
 */
#include "platform/overlay/driver.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace platform::overlay::gossip_detail {

namespace {

using runtime::Task;

/// Close codes the layer gives its connections.
constexpr std::uint64_t close_unused = 0;

Task<void> read_commands(Driver* driver, TopicId topic, runtime::QueueReceiver<Command> commands) {
    while (auto command = co_await commands.receive())
        driver->on_command(topic, std::move(*command));
}

// Ends when a write fails or when the queue's sender is gone and the queued frames are written.
// Only the second way finishes the stream in order; after a failure run_link closes the
// connection.
Task<void> write_frames(quic::SendStream stream, runtime::QueueReceiver<OutFrame> outgoing,
                        quic::Connection connection) {
    while (auto frame = co_await outgoing.receive()) {
        if (!co_await runtime::write_all(stream, frame->header))
            co_return;
        if (frame->payload && !co_await runtime::write_all(stream, *frame->payload))
            co_return;
    }
    // The layer let go of the link: what was written still arrives, then the connection ends.
    (void)co_await stream.finish();
    connection.close(close_unused, "gossip link released");
    (void)co_await connection.closed();
}

/// What a reader has taken from its stream and not yet decoded: the bytes from `start` to `end`.
struct ReadBuffer {
    Bytes bytes = Bytes(64 * 1024);
    std::size_t start = 0;
    std::size_t end = 0;

    /// Reads until `count` bytes wait at `start`; false at the stream's end.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    Task<bool> fill(quic::RecvStream& stream, std::size_t count) {
        // Moves the waiting bytes to the front only when the room behind `start` is too short.
        // With start 65000, end 65500 and count 1000, only 536 bytes of room are left of 65536, so
        // the 500 waiting bytes move to 0.
        if (bytes.size() - start < count) {
            std::copy(bytes.begin() + start, bytes.begin() + end, bytes.begin());
            end -= start;
            start = 0;
            // Grows only for a body longer than the whole buffer, and keeps the larger size for
            // later frames.
            if (bytes.size() < count)
                bytes.resize(count);
        }
        while (end - start < count) {
            // Reads into all the free room, not just `count` bytes, so the following frames may
            // come along and need no read of their own.
            auto read = co_await stream.read(std::span(bytes).subspan(end));
            // A failed read and an end of stream are treated alike; bytes of an unfinished frame
            // are given up.
            if (!read || *read == 0)
                co_return false;
            end += *read;
        }
        co_return true;
    }
};

/// Reads frames from a buffer of its own, so that many small frames cost one read.
Task<void> read_frames(Driver* driver, PeerId from, quic::RecvStream stream, FrameLimits limits) {
    ReadBuffer in;
    for (;;) {
        if (!co_await in.fill(stream, length_prefix_size))
            co_return;
        ByteArray<length_prefix_size> prefix;
        std::copy_n(in.bytes.begin() + in.start, length_prefix_size, prefix.begin());
        in.start += length_prefix_size;
        const auto length = decode_length(prefix, limits);
        if (!length) {
            // Skipped unread, a chunk at a time: nothing is allocated for it.
            std::size_t left = static_cast<std::size_t>(prefix[0]) << 24 |
                               static_cast<std::size_t>(prefix[1]) << 16 |
                               static_cast<std::size_t>(prefix[2]) << 8 | prefix[3];
            // Skipping the exact length keeps the stream in step, so the next bytes read are a
            // prefix again. With 100000 to skip and 65536 buffered, the first round takes 65536
            // and leaves 34464.
            while (left > 0) {
                if (in.start == in.end && !co_await in.fill(stream, 1))
                    co_return;
                const auto skip = std::min(left, in.end - in.start);
                in.start += skip;
                left -= skip;
            }
            continue;
        }
        if (!co_await in.fill(stream, *length))
            co_return;
        const auto frame = decode_body(ByteView(in.bytes).subspan(in.start, *length), limits);
        in.start += *length;
        // A body that does not decode is dropped alone; its bytes are already consumed, so reading
        // goes on with the next frame.
        if (frame)
            driver->on_frame(from, *frame);
    }
}

Task<void> read_then_report(Driver* driver, std::uint64_t id, PeerId from, quic::RecvStream stream,
                            FrameLimits limits) {
    co_await read_frames(driver, from, std::move(stream), limits);
    driver->on_reader_ended(id);
}

/// Writes on this task and reads on another, so that neither waits for the other. When the
/// reader ends, the driver lets go of the link, which ends the writer; when the writer ends,
/// the connection closes, which ends the reader.
Task<void> run_link(Driver* driver, std::uint64_t id, quic::Connection connection, bool dialled,
                    runtime::QueueReceiver<OutFrame> outgoing, FrameLimits limits) {
    // The dialling side opens the link's one two-way stream and the other side accepts it, so the
    // two ends agree without further talk.
    auto stream = dialled ? co_await connection.open_bi() : co_await connection.accept_bi();
    if (stream) {
        const auto executor = co_await boost::asio::this_coro::executor;
        auto reader = runtime::TaskHandle::spawn(
            executor,
            read_then_report(driver, id, connection.remote_id(), std::move(stream->recv), limits));
        co_await write_frames(std::move(stream->send), std::move(outgoing), connection);
        connection.close(close_unused, "gossip link ended");
        // The reader calls into the driver, so it is waited for before the link is reported as
        // ended.
        co_await reader.join();
    }
    connection.close(close_unused, "gossip link ended");
    driver->on_link_ended(id);
}

Task<void> dial(Driver* driver, std::shared_ptr<Transport> transport, PeerId peer,
                quic::Alpn alpn) {
    auto connection = co_await transport->dial(peer, alpn);
    // A link is filed under the id its connection proved. Accepting another id would leave `peer`
    // marked as dialling with its frames still waiting, so this counts as a failed dial.
    if (connection && connection->remote_id() != peer)
        connection = std::unexpected(std::string("the dialled endpoint proved another key"));
    driver->on_dialed(peer, std::move(connection));
}

Task<void> run_timers_of(Driver* driver) {
    co_await driver->run_timers();
}

} // namespace

// Made in run, because the timer needs the executor, which is known only there.
struct Driver::Wake {
    explicit Wake(const runtime::Executor& executor) : timer(executor) {}
    boost::asio::steady_timer timer;
};

// `outgoing` is empty once the link is let go of, and dropping it is what ends the writer. `task`
// is empty until the spawn in add_link has returned.
struct Driver::Link {
    PeerId peer;
    quic::Connection connection;
    std::optional<runtime::QueueSender<OutFrame>> outgoing;
    std::optional<runtime::TaskHandle> task;
};

struct Driver::Peer {
    /// Links to the peer, newest last; frames go on the newest. Two exist only when both sides
    /// dialled at once; both are read, and each ends by itself.
    std::vector<std::uint64_t> links;
    // Set from the start of a dial until its result is in, so that further frames wait instead of
    // starting another dial.
    bool dialling = false;
    /// Frames sent while the dial runs.
    std::deque<OutFrame> waiting;
};

struct Driver::Subscriber {
    TopicId topic;
    runtime::BroadcastSender<Event> events;
    std::shared_ptr<NeighborSnapshot> snapshot;
    std::optional<runtime::TaskHandle> commands;
};

// `state_` takes the id through `transport_`, since the parameter has been moved from by then;
// `transport_` must therefore be declared before `state_`.
Driver::Driver(std::shared_ptr<Transport> transport, Settings settings, const ByteArray<32>& seed,
               runtime::QueueReceiver<Control> control)
    : transport_(std::move(transport)), settings_(settings),
      state_(transport_->own_id(), settings, seed), control_(std::move(control)) {}

// Defined here because destroying a unique_ptr to Wake or Link needs the complete type.
Driver::~Driver() = default;

// Reads two atomics one after the other, so the pair may straddle an update.
Counters Driver::counters() const {
    return Counters{payloads_sent_.load(), deliveries_.load()};
}

Task<void> Driver::run() {
    const auto executor = co_await boost::asio::this_coro::executor;
    wake_ = std::make_unique<Wake>(executor);
    timer_task_ = runtime::TaskHandle::spawn(executor, run_timers_of(this));
    while (!stopping_) {
        auto control = co_await control_.receive();
        // A closed control queue stops the driver just as a stop message does.
        if (!control)
            break;
        handle(std::move(*control));
    }
    shut_down();
    // What came in meanwhile is dropped, which ends its streams and queues; nothing more comes.
    control_.close();
    while (co_await control_.receive()) {
    }
    // Every task that calls back into the driver has ended before the driver goes.
    co_await timer_task_->join();
    // Links that end meanwhile hand their tasks over to `dials_`, so it is emptied from the back.
    while (!dials_.empty()) {
        auto task = std::move(dials_.back());
        dials_.pop_back();
        task.abort();
        co_await task.join();
    }
    for (auto& [id, s] : subscribers_)
        if (s.commands)
            co_await s.commands->join();
    while (!links_.empty()) {
        // The link leaves the map before the wait, so a callback from its task finds no entry,
        // while the local pointer keeps the link alive until the task is joined.
        auto link = std::move(links_.begin()->second);
        links_.erase(links_.begin());
        if (link->task) {
            link->task->abort();
            co_await link->task->join();
        }
    }
    subscribers_.clear();
}

void Driver::handle(Control control) {
    std::visit(
        [&](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, SubscribeControl>) {
                subscribe(std::move(c));
            } else if constexpr (std::is_same_v<C, UnsubscribeControl>) {
                unsubscribe(c.id);
            } else if constexpr (std::is_same_v<C, IncomingControl>) {
                add_link(std::move(c.connection), false);
            } else {
                // Only sets the flag; run then leaves its loop and does the shutdown itself.
                stopping_ = true;
            }
        },
        control);
}

void Driver::subscribe(SubscribeControl control) {
    const auto executor = wake_->timer.get_executor();
    {
        std::lock_guard lock(control.snapshot->mutex);
        control.snapshot->peers = state_.neighbors(control.topic);
    }
    OverlayState::Out out;
    state_.subscribe(control.topic, control.bootstrap, out);
    // The subscriber is entered before the outputs are carried out, so events from its own
    // subscribing reach it.
    auto& subscriber = subscribers_
                           .emplace(control.id, Subscriber{control.topic, std::move(control.events),
                                                           std::move(control.snapshot)})
                           .first->second;
    carry_out(out);
    // Commands are read only now, when the state already knows the topic.
    subscriber.commands = runtime::TaskHandle::spawn(
        executor, read_commands(this, control.topic, std::move(control.commands)));
}

void Driver::unsubscribe(std::uint64_t id) {
    const auto it = subscribers_.find(id);
    if (it == subscribers_.end())
        return;
    const auto topic = it->second.topic;
    if (it->second.commands)
        it->second.commands->abort();
    subscribers_.erase(it);
    // The topic is left only with its last subscriber: of two on one topic, the first to go
    // changes nothing for the overlay.
    for (const auto& [other, s] : subscribers_)
        if (s.topic == topic)
            return;
    OverlayState::Out out;
    state_.leave(topic, out);
    carry_out(out);
}

void Driver::on_command(const TopicId& topic, Command command) {
    if (stopping_)
        return;
    OverlayState::Out out;
    if (auto* b = std::get_if<BroadcastCommand>(&command)) {
        state_.broadcast(topic, std::move(b->payload), runtime::Clock::now(), out);
    } else {
        state_.join(topic, std::get<JoinCommand>(command).peers, out);
    }
    carry_out(out);
}

void Driver::on_frame(const PeerId& from, const Frame& frame) {
    if (stopping_)
        return;
    OverlayState::Out out;
    state_.on_frame(from, frame, runtime::Clock::now(), out);
    carry_out(out);
}

void Driver::add_link(quic::Connection connection, bool dialled) {
    const PeerId peer = connection.remote_id();
    // Turns away links during shutdown, links to this node itself and those of another protocol,
    // before anything is recorded for them.
    if (stopping_ || peer == state_.me() || connection.alpn() != settings_.alpn) {
        connection.close(close_unused, "not a gossip link");
        return;
    }
    const auto id = next_link_++;
    auto [sender, receiver] =
        runtime::make_bounded_queue<OutFrame>(settings_.bounds.max_queued_frames_per_peer);
    auto& p = peers_[peer];
    // Frames waiting for a dial go on the dialled link, ahead of later ones. The waiting list has
    // the same bound as the queue. An incoming link leaves them to the dial that is still running.
    if (dialled) {
        p.dialling = false;
        while (!p.waiting.empty()) {
            (void)sender.try_send(std::move(p.waiting.front()));
            p.waiting.pop_front();
        }
    }
    p.links.push_back(id);
    // Spawning may run the task at once, up to its first wait, and that may call back here and
    // even end the link: it is recorded before, and looked up again after.
    links_.emplace(id, std::make_unique<Link>(Link{peer, connection, std::move(sender)}));
    auto task = runtime::TaskHandle::spawn(wake_->timer.get_executor(),
                                           run_link(this, id, std::move(connection), dialled,
                                                    std::move(receiver), state_.frame_limits()));
    if (const auto it = links_.find(id); it != links_.end()) {
        it->second->task.emplace(std::move(task));
    } else {
        // The link ended during the spawn, when on_link_ended had no task to take over, so the
        // handle is kept here for run to join.
        dials_.push_back(std::move(task));
    }
}

void Driver::on_dialed(const PeerId& peer, Result<quic::Connection, std::string> connection) {
    // Clears out handles of finished tasks, ended links' included, so the list does not grow with
    // each dial.
    std::erase_if(dials_, [](const runtime::TaskHandle& d) { return d.finished(); });
    if (stopping_)
        return;
    if (connection && connection->alpn() == settings_.alpn) {
        add_link(std::move(*connection), true);
        return;
    }
    auto& p = peers_[peer];
    p.dialling = false;
    p.waiting.clear();
    // An incoming link may have come up during the dial. The peer is then still reachable, and
    // only the waiting frames are lost.
    if (!p.links.empty())
        return;
    // Erased before the state is told, so a frame it sends to this peer in response starts a fresh
    // dial.
    peers_.erase(peer);
    OverlayState::Out out;
    state_.on_unreachable(peer, out);
    carry_out(out);
}

void Driver::on_reader_ended(std::uint64_t id) {
    // Dropping the sender lets the writer finish what is queued and then close the connection.
    if (const auto it = links_.find(id); it != links_.end())
        it->second->outgoing.reset();
}

void Driver::on_link_ended(std::uint64_t id) {
    const auto it = links_.find(id);
    // During shutdown run takes the links down itself, so nothing is moved or reported here.
    if (it == links_.end() || stopping_)
        return;
    const PeerId peer = it->second->peer;
    // The task that calls this is the link's own: it ends right after, so its handle is let go
    // of without cancelling it.
    auto task = std::move(it->second->task);
    links_.erase(it);
    if (task)
        dials_.push_back(std::move(*task));
    const auto p = peers_.find(peer);
    // close_peer may already have removed the peer, in which case the state asked for the end and
    // is not told of a loss.
    if (p == peers_.end())
        return;
    std::erase(p->second.links, id);
    // The peer counts as lost only when no link is left and no dial is running. After both sides
    // dialled at once, the end of one of the two links goes unreported.
    if (!p->second.links.empty() || p->second.dialling)
        return;
    peers_.erase(p);
    OverlayState::Out out;
    state_.on_link_lost(peer, out);
    carry_out(out);
}

// Carries the outputs out in the order the state gave them. A task spawned on the way may run at
// once and call back in here, so each caller passes an `Out` of its own.
void Driver::carry_out(OverlayState::Out& out) {
    for (auto& o : out) {
        if (auto* send_frame = std::get_if<step::SendFrame>(&o)) {
            send(send_frame->to, send_frame->frame);
        } else if (auto* close = std::get_if<step::ClosePeer>(&o)) {
            close_peer(close->peer);
        } else if (auto* e = std::get_if<step::Emit>(&o)) {
            emit(e->topic, std::move(e->event));
        } else if (auto* timer = std::get_if<step::StartTimer>(&o)) {
            start_timer(timer->after, std::move(timer->key));
        }
    }
    // Copied into atomics so that counters need not touch the state.
    payloads_sent_.store(state_.counters().payloads_sent);
    deliveries_.store(state_.counters().deliveries);
}

void Driver::send(const PeerId& to, const Frame& frame) {
    OutFrame out{encode_frame(frame), nullptr};
    if (const auto* payload = std::get_if<wire::Gossip>(&frame.message))
        out.payload = payload->payload;
    auto& p = peers_[to];
    if (!p.links.empty()) {
        const auto& link = links_.at(p.links.back());
        // A link whose reader has ended takes no more frames, and a frame for it is dropped
        // without a new dial. A frame that the queue does not take is dropped too.
        if (link->outgoing)
            (void)link->outgoing->try_send(std::move(out));
        return;
    }
    if (p.waiting.size() < settings_.bounds.max_queued_frames_per_peer)
        p.waiting.push_back(std::move(out));
    if (p.dialling)
        return;
    // Set before the spawn, because the dial may run at once and on_dialed clears the flag.
    p.dialling = true;
    dials_.push_back(runtime::TaskHandle::spawn(wake_->timer.get_executor(),
                                                dial(this, transport_, to, settings_.alpn)));
}

void Driver::close_peer(const PeerId& peer) {
    const auto it = peers_.find(peer);
    if (it == peers_.end())
        return;
    // The writers finish what was queued, then close; their links end by themselves.
    for (const auto id : it->second.links)
        links_.at(id)->outgoing.reset();
    // Without its closing links the peer counts as unlinked, so the next frame dials anew. The
    // entry itself stays while a dial runs, as it holds the flag and the waiting frames.
    it->second.links.clear();
    if (!it->second.dialling)
        peers_.erase(it);
}

void Driver::emit(const TopicId& topic, Event event) {
    const bool neighbours_changed = !std::holds_alternative<event::Received>(event);
    for (auto& [id, s] : subscribers_) {
        if (s.topic != topic)
            continue;
        // The snapshot is updated before the event is sent, so whoever receives the event finds
        // the new neighbour set in place.
        if (neighbours_changed) {
            std::lock_guard lock(s.snapshot->mutex);
            s.snapshot->peers = state_.neighbors(topic);
        }
        (void)s.events.send(event);
    }
}

void Driver::start_timer(std::chrono::nanoseconds after, TimerKey key) {
    const Time at = runtime::Clock::now() + std::chrono::duration_cast<runtime::Duration>(after);
    // Only a new earliest deadline has to wake run_timers. If it waits for second 10, a timer for
    // second 2 cancels that wait and one for second 30 does not.
    const bool earliest = timers_.empty() || at < timers_.begin()->first;
    timers_.emplace(at, std::move(key));
    if (earliest)
        wake_->timer.cancel();
}

Task<void> Driver::run_timers() {
    for (;;) {
        // The deadline is set anew on each turn, so a cancel that comes between two waits loses
        // nothing. With no timers the wait lasts until a cancel.
        wake_->timer.expires_at(timers_.empty() ? Time::max() : timers_.begin()->first);
        // as_tuple returns a cancelled wait as a result instead of throwing, so expiry and wake-up
        // take the same path.
        co_await wake_->timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        if (stopping_)
            co_return;
        const auto now = runtime::Clock::now();
        // Looks up the first timer afresh each time, since handling one may add others. The key is
        // copied out before its entry is erased.
        while (!timers_.empty() && timers_.begin()->first <= now) {
            const auto key = timers_.begin()->second;
            timers_.erase(timers_.begin());
            OverlayState::Out out;
            state_.on_timer(key, now, out);
            carry_out(out);
        }
    }
}

void Driver::shut_down() {
    // The flag comes first, so tasks woken by the cancel and the closes below see it and leave the
    // state alone.
    stopping_ = true;
    wake_->timer.cancel();
    for (auto& [id, s] : subscribers_)
        if (s.commands)
            s.commands->abort();
    for (auto& [id, link] : links_)
        link->connection.close(close_unused, "gossip layer shut down");
    peers_.clear();
}

} // namespace platform::overlay::gossip_detail
