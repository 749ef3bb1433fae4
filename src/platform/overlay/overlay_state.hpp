#pragma once

// The protocol of the whole layer, for every topic the node follows: each topic's membership
// and broadcast tree, and the rules on what a peer may send. It does no I/O and reads no clock:
// the driver, or a simulation, steps it with inputs and the time, and carries out what comes
// out. One thread owns it.

#include "platform/crypto/seeded_random.hpp"
#include "platform/overlay/broadcast_tree.hpp"
#include "platform/overlay/events.hpp"
#include "platform/overlay/frame_codec.hpp"
#include "platform/overlay/membership.hpp"

#include <algorithm>
#include <map>
#include <memory>

namespace platform::overlay {

struct TimerKey {
    TopicId topic;
    std::variant<membership::Timer, broadcast::Timer> timer;
};

namespace step {
/// Sends the frame to `to`, dialling it when no connection is there.
struct SendFrame {
    PeerId to;
    Frame frame;
};
/// No topic needs the link to `peer` any more: close it once what was sent has gone out.
struct ClosePeer {
    PeerId peer;
};
/// An event for the topic's subscribers (never `Lagged`, which readers make themselves).
struct Emit {
    TopicId topic;
    Event event;
};
/// Asks for `on_timer(key)` after `after`.
struct StartTimer {
    std::chrono::nanoseconds after;
    TimerKey key;
};
using Output = std::variant<SendFrame, ClosePeer, Emit, StartTimer>;
} // namespace step

/// What the node has sent and delivered, for measuring the spread.
struct Counters {
    std::uint64_t payloads_sent = 0;
    std::uint64_t deliveries = 0;
};

class OverlayState {
public:
    using Out = std::vector<step::Output>;

    OverlayState(PeerId me, const Settings& settings, const ByteArray<32>& seed);

    const PeerId& me() const { return me_; }
    /// Follows `topic`, if it does not yet, and joins `bootstrap`.
    void subscribe(const TopicId& topic, std::span<const PeerId> bootstrap, Out& out);
    void join(const TopicId& topic, std::span<const PeerId> peers, Out& out);
    /// Sends a payload of this node's own to the topic; false for a repeat (see BroadcastTree).
    bool broadcast(const TopicId& topic, Payload payload, Time now, Out& out);
    /// Stops following `topic`, saying goodbye to its neighbours.
    void leave(const TopicId& topic, Out& out);

    /// One frame from the connection of `from`, whose key the connection proved.
    void on_frame(const PeerId& from, const Frame& frame, Time now, Out& out);
    /// Every link to `peer` is gone.
    void on_link_lost(const PeerId& peer, Out& out);
    /// Dialling `peer` failed.
    void on_unreachable(const PeerId& peer, Out& out);
    void on_timer(const TimerKey& key, Time now, Out& out);

    bool follows(const TopicId& topic) const { return topics_.contains(topic); }
    /// The topic's active view; empty for a topic not followed.
    std::vector<PeerId> neighbors(const TopicId& topic) const;
    const Membership* membership(const TopicId& topic) const;
    const BroadcastTree* tree(const TopicId& topic) const;
    const Counters& counters() const { return counters_; }
    /// The caps a decoder of frames for this node holds them to.
    FrameLimits frame_limits() const;

private:
    struct Topic {
        Topic(PeerId me, const Settings& settings, crypto::SeededRandom& random)
            : membership(me, settings.membership, random),
              tree(settings.broadcast, settings.bounds) {}
        Membership membership;
        BroadcastTree tree;
    };

    void apply(const TopicId& topic, Topic& state, Membership::Out& membership_out, Time now,
               Out& out);
    void apply(const TopicId& topic, BroadcastTree::Out& tree_out, Out& out);
    void close_if_unused(const PeerId& peer, Out& out);
    std::size_t topics_of(const PeerId& peer) const;

    PeerId me_;
    Settings settings_;
    crypto::SeededRandom random_;
    std::map<TopicId, std::unique_ptr<Topic>> topics_;
    Counters counters_;
};

} // namespace platform::overlay
