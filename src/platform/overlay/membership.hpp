#pragma once

// The membership of one topic: a small active view of neighbours, over which messages travel,
// and a larger passive view of peers held back to replace neighbours that leave. Joins walk the
// overlay at random so that new peers spread evenly; shuffles keep the passive views fresh.
//
// A plain state machine: each call takes one input and appends what follows from it to `out`.
// It does no I/O and reads no clock; one owner steps it.

#include "platform/crypto/seeded_random.hpp"
#include "platform/overlay/messages.hpp"
#include "platform/overlay/settings.hpp"

#include <chrono>
#include <map>
#include <span>
#include <variant>
#include <vector>

namespace platform::overlay {

namespace membership {

/// Sends `message` to `to`; a peer without a connection is dialled first.
struct Send {
    PeerId to;
    Message message;
};
/// The topic no longer needs its link to `peer`.
struct Release {
    PeerId peer;
};
struct NeighborUp {
    PeerId peer;
};
struct NeighborDown {
    PeerId peer;
};
struct ShuffleTimer {
    friend bool operator==(const ShuffleTimer&, const ShuffleTimer&) = default;
};
struct NeighborTimer {
    PeerId peer;
    friend bool operator==(const NeighborTimer&, const NeighborTimer&) = default;
};
using Timer = std::variant<ShuffleTimer, NeighborTimer>;
/// Asks for `on_timer(timer)` after `after`.
struct StartTimer {
    std::chrono::nanoseconds after;
    Timer timer;
};

using Output = std::variant<Send, Release, NeighborUp, NeighborDown, StartTimer>;

} // namespace membership

class Membership {
public:
    using Out = std::vector<membership::Output>;

    Membership(PeerId me, MembershipSettings settings, crypto::SeededRandom& random);

    /// Starts the shuffle timer.
    void start(Out& out);
    /// Asks each of `peers` to take this node into the overlay.
    void join(std::span<const PeerId> peers, Out& out);
    /// Handles one membership message from `from`; broadcast messages are no business of this.
    void on_message(const PeerId& from, const Message& message, Out& out);
    /// The link to `peer` ended. It may have only let go of the link, so it stays known; if it
    /// is gone, dialling it again fails and `on_unreachable` drops it.
    void on_link_lost(const PeerId& peer, Out& out);
    /// Dialling `peer` failed: it is forgotten.
    void on_unreachable(const PeerId& peer, Out& out);
    void on_timer(const membership::Timer& timer, Out& out);
    /// Leaves the topic: says goodbye to every neighbour.
    void leave(Out& out);

    /// Whether the topic needs its link to `peer`: a neighbour, or one asked to become one.
    bool uses(const PeerId& peer) const;
    const std::vector<PeerId>& active() const { return active_; }
    const std::vector<PeerId>& passive() const { return passive_; }

private:
    void on_join(const PeerId& from, Out& out);
    void on_forward_join(const PeerId& from, const wire::ForwardJoin& m, Out& out);
    void on_neighbor(const PeerId& from, const wire::Neighbor& m, Out& out);
    void on_neighbor_reply(const PeerId& from, const wire::NeighborReply& m, Out& out);
    void on_shuffle(const PeerId& from, const wire::Shuffle& m, Out& out);
    void on_disconnect(const PeerId& from, const wire::Disconnect& m, Out& out);
    void shuffle(Out& out);

    /// Makes `peer` a neighbour, dropping a random one when the view is full.
    void add_active(const PeerId& peer, Out& out);
    void remove_active(const PeerId& peer, Out& out);
    void add_passive(const PeerId& peer);
    void add_passive_all(std::span<const PeerId> peers);
    /// Asks passive peers to become neighbours while the active view has room.
    void refill(Out& out);
    void release_if_unused(const PeerId& peer, Out& out);
    /// A random neighbour other than those in `except`.
    std::optional<PeerId> random_active(std::initializer_list<const PeerId*> except);
    std::vector<PeerId> sample(const std::vector<PeerId>& from, std::size_t count);

    PeerId me_;
    MembershipSettings settings_;
    crypto::SeededRandom& random_;
    std::vector<PeerId> active_;
    std::vector<PeerId> passive_;
    /// Peers asked to become neighbours (by `Neighbor` or `Join`), not yet answered.
    std::vector<PeerId> pending_;
};

} // namespace platform::overlay
