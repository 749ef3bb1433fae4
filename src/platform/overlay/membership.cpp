/*
 * Keeps three peer lists for one topic, active, passive and pending, and turns joins, messages,
 * lost links and timers into outputs appended to `out`. A peer becomes a neighbour through
 * `add_active`, which takes it off the other two lists, so a neighbour stands on neither; a
 * pending peer may still be passive. When a neighbour goes, `refill` asks passive peers to take
 * the place, and a reply, a timeout or a failed dial settles the request.
 */
#include "platform/overlay/membership.hpp"

#include <algorithm>

namespace platform::overlay {

using namespace membership;

namespace {

bool contains(const std::vector<PeerId>& list, const PeerId& peer) {
    return std::ranges::find(list, peer) != list.end();
}

// Also reports whether the peer was listed, which is how `on_neighbor_reply` and `on_timer` learn
// if a request was still open.
bool erase(std::vector<PeerId>& list, const PeerId& peer) {
    return std::erase(list, peer) > 0;
}

} // namespace

Membership::Membership(PeerId me, MembershipSettings settings, crypto::SeededRandom& random)
    : me_(me), settings_(settings), random_(random) {}

void Membership::start(Out& out) {
    out.push_back(StartTimer{settings_.shuffle_interval, ShuffleTimer{}});
}

void Membership::join(std::span<const PeerId> peers, Out& out) {
    for (const auto& peer : peers) {
        // The pending check also drops repeats within `peers`, since the first copy is already
        // listed by then.
        if (peer == me_ || contains(active_, peer) || contains(pending_, peer))
            continue;
        pending_.push_back(peer);
        out.push_back(Send{peer, wire::Join{}});
    }
}

// Broadcast messages match no branch of the visitor and fall through without effect.
void Membership::on_message(const PeerId& from, const Message& message, Out& out) {
    if (from == me_)
        return;
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, wire::Join>) {
                on_join(from, out);
            } else if constexpr (std::is_same_v<M, wire::ForwardJoin>) {
                on_forward_join(from, m, out);
            } else if constexpr (std::is_same_v<M, wire::Neighbor>) {
                on_neighbor(from, m, out);
            } else if constexpr (std::is_same_v<M, wire::NeighborReply>) {
                on_neighbor_reply(from, m, out);
            } else if constexpr (std::is_same_v<M, wire::Shuffle>) {
                on_shuffle(from, m, out);
            } else if constexpr (std::is_same_v<M, wire::ShuffleReply>) {
                add_passive_all(m.peers);
                release_if_unused(from, out);
            } else if constexpr (std::is_same_v<M, wire::Disconnect>) {
                on_disconnect(from, m, out);
            }
        },
        message);
}

void Membership::on_join(const PeerId& from, Out& out) {
    // Read before `add_active`, after which a newcomer would look known too. A repeated Join gets
    // its reply again but starts no second round of walks.
    const bool known = contains(active_, from);
    add_active(from, out);
    out.push_back(Send{from, wire::NeighborReply{true}});
    if (known)
        return;
    for (const auto& neighbor : active_) {
        if (neighbor != from)
            out.push_back(
                Send{neighbor, wire::ForwardJoin{from, settings_.active_random_walk_length}});
    }
}

void Membership::on_forward_join(const PeerId& from, const wire::ForwardJoin& m, Out& out) {
    if (m.peer == me_)
        return;
    const auto next = random_active({&from, &m.peer});
    // The walk ends here when its steps are used up or there is nobody else to pass it to. This
    // node then asks the newcomer itself, with high priority, so that a full view at the other end
    // does not lead to a refusal.
    if (m.ttl == 0 || active_.size() <= 1 || !next) {
        if (!contains(active_, m.peer) && !contains(pending_, m.peer)) {
            pending_.push_back(m.peer);
            out.push_back(Send{m.peer, wire::Neighbor{true}});
            out.push_back(StartTimer{settings_.neighbor_request_timeout, NeighborTimer{m.peer}});
        }
        return;
    }
    // One node partway along the walk also remembers the newcomer. With an active length of 6 and
    // a passive length of 3, nodes receive 6, 5, 4, 3, so the fourth one stores it, provided the
    // walk gets that far.
    if (m.ttl == settings_.passive_random_walk_length)
        add_passive(m.peer);
    out.push_back(Send{*next, wire::ForwardJoin{m.peer, static_cast<std::uint16_t>(m.ttl - 1)}});
}

void Membership::on_neighbor(const PeerId& from, const wire::Neighbor& m, Out& out) {
    const bool room = active_.size() < settings_.active_view_capacity;
    // Acceptance does not imply room: `add_active` drops a random neighbour if the view is full. A
    // pending sender was itself asked by this node, so requests that cross are both accepted.
    if (contains(active_, from) || m.high_priority || room || contains(pending_, from)) {
        add_active(from, out);
        out.push_back(Send{from, wire::NeighborReply{true}});
        return;
    }
    out.push_back(Send{from, wire::NeighborReply{false}});
    add_passive(from);
    release_if_unused(from, out);
}

void Membership::on_neighbor_reply(const PeerId& from, const wire::NeighborReply& m, Out& out) {
    // An answer nobody asked for makes nobody a neighbour.
    if (!erase(pending_, from))
        return;
    if (m.accepted) {
        add_active(from, out);
        return;
    }
    add_passive(from);
    release_if_unused(from, out);
    refill(out);
}

void Membership::on_shuffle(const PeerId& from, const wire::Shuffle& m, Out& out) {
    if (m.origin == me_)
        return;
    // If the only neighbours are the sender and the origin, no next hop is found and this node
    // answers, even with steps left.
    if (m.ttl > 0 && active_.size() > 1) {
        if (const auto next = random_active({&from, &m.origin})) {
            auto forwarded = m;
            --forwarded.ttl;
            out.push_back(Send{*next, std::move(forwarded)});
            return;
        }
    }
    // Sampled before the received peers are added, so that the reply does not simply hand them
    // back. It holds at most as many peers as arrived, and fewer if the passive view is smaller.
    out.push_back(Send{m.origin, wire::ShuffleReply{sample(passive_, m.peers.size())}});
    add_passive_all(m.peers);
    add_passive(m.origin);
    release_if_unused(m.origin, out);
}

void Membership::on_disconnect(const PeerId& from, const wire::Disconnect& m, Out& out) {
    erase(pending_, from);
    if (contains(active_, from))
        remove_active(from, out);
    if (m.alive) {
        add_passive(from);
    } else {
        erase(passive_, from);
    }
    // Queued before `refill`, which may ask this same peer again. The owner checks `uses` after
    // the whole call, so a peer that is pending again by then keeps its link.
    release_if_unused(from, out);
    refill(out);
}

void Membership::on_link_lost(const PeerId& peer, Out& out) {
    erase(pending_, peer);
    if (contains(active_, peer)) {
        remove_active(peer, out);
        // Must follow `remove_active`, because `add_passive` refuses a peer that is still active.
        add_passive(peer);
    }
    refill(out);
}

void Membership::on_unreachable(const PeerId& peer, Out& out) {
    erase(pending_, peer);
    // Taken off the passive list before `refill` runs, which could otherwise pick the same peer
    // again.
    erase(passive_, peer);
    if (contains(active_, peer))
        remove_active(peer, out);
    refill(out);
}

void Membership::on_timer(const Timer& timer, Out& out) {
    if (std::holds_alternative<ShuffleTimer>(timer)) {
        shuffle(out);
        refill(out);
        // A timer request covers one firing, so the shuffle keeps going by asking anew each time.
        out.push_back(StartTimer{settings_.shuffle_interval, ShuffleTimer{}});
        return;
    }
    const auto& peer = std::get<NeighborTimer>(timer).peer;
    // The request was settled before the timer fired, so there is nothing left to give up.
    if (!erase(pending_, peer))
        return;
    erase(passive_, peer);
    release_if_unused(peer, out);
    refill(out);
}

void Membership::shuffle(Out& out) {
    const auto target = random_active({});
    if (!target)
        return;
    // This node leads the list, so the receiver learns of it as well. With counts of 3 and 4 the
    // list has at most 8 entries, or 7 if the target was among the active peers drawn.
    std::vector<PeerId> peers{me_};
    for (const auto& p : sample(active_, settings_.shuffle_active_view_count))
        if (p != *target)
            peers.push_back(p);
    for (const auto& p : sample(passive_, settings_.shuffle_passive_view_count))
        peers.push_back(p);
    out.push_back(
        Send{*target, wire::Shuffle{me_, settings_.shuffle_random_walk_length, std::move(peers)}});
}

void Membership::leave(Out& out) {
    for (const auto& peer : active_) {
        // A false `alive` makes the receiver drop this node from its passive view too, so it will
        // not be asked back from there.
        out.push_back(Send{peer, wire::Disconnect{false}});
        out.push_back(NeighborDown{peer});
        out.push_back(Release{peer});
    }
    for (const auto& peer : pending_)
        out.push_back(Release{peer});
    active_.clear();
    pending_.clear();
}

bool Membership::uses(const PeerId& peer) const {
    return contains(active_, peer) || contains(pending_, peer);
}

void Membership::add_active(const PeerId& peer, Out& out) {
    erase(pending_, peer);
    if (peer == me_ || contains(active_, peer))
        return;
    erase(passive_, peer);
    if (active_.size() >= settings_.active_view_capacity) {
        // The view is full here, so with a capacity of at least one there is a peer to pick. The
        // victim leaves the active list before `add_passive`, which would otherwise ignore it.
        const PeerId victim = *random_active({});
        out.push_back(Send{victim, wire::Disconnect{true}});
        remove_active(victim, out);
        add_passive(victim);
        out.push_back(Release{victim});
    }
    active_.push_back(peer);
    out.push_back(NeighborUp{peer});
}

void Membership::remove_active(const PeerId& peer, Out& out) {
    erase(active_, peer);
    out.push_back(NeighborDown{peer});
}

void Membership::add_passive(const PeerId& peer) {
    if (peer == me_ || contains(active_, peer) || contains(passive_, peer))
        return;
    // Without this check a capacity of zero would reach the eviction below with an empty list,
    // where `size() - 1` wraps around.
    if (settings_.passive_view_capacity == 0)
        return;
    if (passive_.size() >= settings_.passive_view_capacity)
        passive_.erase(passive_.begin() +
                       static_cast<std::ptrdiff_t>(random_.uniform(0, passive_.size() - 1)));
    passive_.push_back(peer);
}

void Membership::add_passive_all(std::span<const PeerId> peers) {
    for (const auto& peer : peers)
        add_passive(peer);
}

void Membership::refill(Out& out) {
    // Open requests count as taken places, so the view is not overbooked: with a capacity of 5, 2
    // active and 1 pending, at most 2 more are asked. Each pass adds a pending peer or returns, so
    // the loop ends.
    while (active_.size() + pending_.size() < settings_.active_view_capacity) {
        std::vector<PeerId> candidates;
        for (const auto& p : passive_)
            if (!contains(pending_, p))
                candidates.push_back(p);
        const auto* chosen = random_.choose(std::span<const PeerId>(candidates));
        if (!chosen)
            return;
        pending_.push_back(*chosen);
        out.push_back(Send{*chosen, wire::Neighbor{active_.empty()}});
        out.push_back(StartTimer{settings_.neighbor_request_timeout, NeighborTimer{*chosen}});
    }
}

void Membership::release_if_unused(const PeerId& peer, Out& out) {
    if (!uses(peer))
        out.push_back(Release{peer});
}

std::optional<PeerId> Membership::random_active(std::initializer_list<const PeerId*> except) {
    std::vector<PeerId> candidates;
    for (const auto& p : active_)
        if (std::ranges::none_of(except, [&](const PeerId* e) { return *e == p; }))
            candidates.push_back(p);
    const auto* chosen = random_.choose(std::span<const PeerId>(candidates));
    if (!chosen)
        return std::nullopt;
    return *chosen;
}

// Draws without replacement from a copy, so `from` stays intact and no entry is drawn twice. A
// count above the list's size yields the whole list in random order.
std::vector<PeerId> Membership::sample(const std::vector<PeerId>& from, std::size_t count) {
    std::vector<PeerId> pool = from;
    std::vector<PeerId> out;
    while (out.size() < count && !pool.empty()) {
        const auto i = random_.uniform(0, pool.size() - 1);
        out.push_back(pool[i]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return out;
}

} // namespace platform::overlay
