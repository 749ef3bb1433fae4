#pragma once

// The broadcast of one topic over its neighbours. Payloads travel eagerly along a tree; the
// other links carry only announcements of message ids, batched. A link that brings a payload
// twice is pruned off the tree; a payload announced but not received in time is asked for
// (grafted), which puts that link back on the tree. So the tree forms from the first messages
// and heals itself when neighbours leave.
//
// A plain state machine: each call takes one input and the time, and appends what follows to
// `out`. It does no I/O and reads no clock; one owner steps it.

#include "platform/overlay/messages.hpp"
#include "platform/overlay/settings.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <variant>
#include <vector>

namespace platform::overlay {

using Time = std::chrono::steady_clock::time_point;

namespace broadcast {

struct Send {
    PeerId to;
    Message message;
};
/// A payload that arrived for the first time; `hops` counts the links it took.
struct Deliver {
    Payload payload;
    std::uint16_t hops;
    PeerId from;
};
struct GraftTimer {
    MessageId id;
    friend bool operator==(const GraftTimer&, const GraftTimer&) = default;
};
struct DispatchTimer {
    friend bool operator==(const DispatchTimer&, const DispatchTimer&) = default;
};
struct EvictionTimer {
    friend bool operator==(const EvictionTimer&, const EvictionTimer&) = default;
};
using Timer = std::variant<GraftTimer, DispatchTimer, EvictionTimer>;
struct StartTimer {
    std::chrono::nanoseconds after;
    Timer timer;
};

using Output = std::variant<Send, Deliver, StartTimer>;

} // namespace broadcast

class BroadcastTree {
public:
    using Out = std::vector<broadcast::Output>;

    BroadcastTree(BroadcastSettings settings, Bounds bounds);

    /// Starts the eviction timer.
    void start(Out& out);
    void on_neighbor_up(const PeerId& peer);
    void on_neighbor_down(const PeerId& peer);
    /// Sends a payload of this node's own. False when the same payload went out or came in
    /// within the id retention: it would be dropped everywhere as a repeat.
    bool broadcast(Payload payload, Time now, Out& out);
    /// Handles one broadcast message from the neighbour `from`; membership messages are no
    /// business of this.
    void on_message(const PeerId& from, const Message& message, Time now, Out& out);
    void on_timer(const broadcast::Timer& timer, Time now, Out& out);

    const std::set<PeerId>& eager() const { return eager_; }
    const std::set<PeerId>& lazy() const { return lazy_; }

private:
    struct Cached {
        Payload payload;
        std::uint16_t round;
        Time expires;
    };
    struct Announcer {
        PeerId peer;
        std::uint16_t round;
    };

    void on_gossip(const PeerId& from, const wire::Gossip& m, Time now, Out& out);
    void on_ihave(const PeerId& from, const wire::IHave& m, Out& out);
    void on_graft(const PeerId& from, const wire::Graft& m, Out& out);
    /// Sends the payload on along the tree and announces it over the other links.
    void spread(const MessageId& id, const Payload& payload, std::uint16_t round,
                const PeerId* from, Out& out);
    void remember(const MessageId& id, const Payload& payload, std::uint16_t round, Time now);
    void forget_announcements_of(const PeerId& peer);
    void evict(Time now);
    void make_eager(const PeerId& peer);
    void make_lazy(const PeerId& peer);

    BroadcastSettings settings_;
    Bounds bounds_;
    std::set<PeerId> eager_;
    std::set<PeerId> lazy_;
    /// Ids received or sent, with when each is forgotten, in that order.
    std::map<MessageId, Time> seen_;
    std::deque<std::pair<Time, MessageId>> seen_order_;
    /// Payloads kept to answer grafts, in the order they came.
    std::map<MessageId, Cached> cache_;
    std::deque<MessageId> cache_order_;
    /// Ids announced but not received, with who announced them, first first.
    std::map<MessageId, std::deque<Announcer>> missing_;
    std::map<PeerId, std::size_t> announced_by_;
    /// Announcements waiting for the dispatch timer.
    std::map<PeerId, std::vector<wire::Announcement>> queued_;
    bool dispatch_armed_ = false;
};

} // namespace platform::overlay
