/*
 * Each input changes the peer sets and id tables and appends the resulting sends, deliveries and
 * timers to `out`. A new payload goes through remember and then spread, whether it is this node's
 * own or came by gossip. An announced id waits in `missing_` until its payload arrives or its
 * graft timers have asked each announcer in turn. `announced_by_` counts a peer's entries in
 * `missing_`, so both must change together. A peer is in `eager_` or `lazy_`, not in both.
 */
#include "platform/overlay/broadcast_tree.hpp"

#include <algorithm>
#include <limits>

namespace platform::overlay {

using namespace broadcast;

namespace {

// Stops at the top instead of wrapping: 65534 gives 65535, and 65535 stays 65535. A wrap to 0
// would make the longest way look like the shortest.
std::uint16_t next_round(std::uint16_t round) {
    return round == std::numeric_limits<std::uint16_t>::max()
               ? round
               : static_cast<std::uint16_t>(round + 1);
}

} // namespace

BroadcastTree::BroadcastTree(BroadcastSettings settings, Bounds bounds)
    : settings_(settings), bounds_(bounds) {}

void BroadcastTree::start(Out& out) {
    out.push_back(StartTimer{settings_.cache_eviction_interval, EvictionTimer{}});
}

// A lazy peer reported up again stays lazy, which keeps the two sets disjoint.
void BroadcastTree::on_neighbor_up(const PeerId& peer) {
    if (!lazy_.contains(peer))
        eager_.insert(peer);
}

void BroadcastTree::on_neighbor_down(const PeerId& peer) {
    eager_.erase(peer);
    lazy_.erase(peer);
    queued_.erase(peer);
    forget_announcements_of(peer);
}

// The payload must not be null. It starts at round 0 with no sender to leave out, and no Deliver
// is issued for it.
bool BroadcastTree::broadcast(Payload payload, Time now, Out& out) {
    const auto id = message_id_of(*payload);
    if (seen_.contains(id))
        return false;
    remember(id, payload, 0, now);
    spread(id, payload, 0, nullptr, out);
    return true;
}

void BroadcastTree::on_message(const PeerId& from, const Message& message, Time now, Out& out) {
    if (const auto* gossip = std::get_if<wire::Gossip>(&message)) {
        on_gossip(from, *gossip, now, out);
    } else if (const auto* ihave = std::get_if<wire::IHave>(&message)) {
        on_ihave(from, *ihave, out);
    } else if (const auto* graft = std::get_if<wire::Graft>(&message)) {
        on_graft(from, *graft, out);
    } else if (std::holds_alternative<wire::Prune>(message)) {
        make_lazy(from);
    }
}

void BroadcastTree::on_gossip(const PeerId& from, const wire::Gossip& m, Time now, Out& out) {
    const auto id = message_id_of(*m.payload);
    if (seen_.contains(id)) {
        // Only an eager sender is pruned, so a second repeat from the same peer brings no second
        // Prune. Flooding expects repeats and just drops them.
        if (settings_.spreading == Spreading::tree && eager_.contains(from)) {
            make_lazy(from);
            out.push_back(Send{from, wire::Prune{}});
        }
        return;
    }
    const std::uint16_t hops = next_round(m.round);
    // A much shorter way announced this message: move the tree onto it.
    if (const auto it = missing_.find(id);
        it != missing_.end() && settings_.spreading == Spreading::tree) {
        // `nearest` points into `missing_`, whose entry for this id is erased by remember, so the
        // tree has to be changed before that call.
        const auto nearest = std::ranges::min_element(
            it->second, [](const Announcer& a, const Announcer& b) { return a.round < b.round; });
        // With a threshold of 3, an announcement at round 2 wins over a payload at round 6 (5 < 6)
        // but not over one at round 5.
        if (nearest != it->second.end() &&
            nearest->round + settings_.optimization_threshold < m.round) {
            // This Graft names no id because the payload is already here: on_graft then only
            // restores the link and sends nothing back.
            out.push_back(Send{nearest->peer, wire::Graft{}});
            make_eager(nearest->peer);
            out.push_back(Send{from, wire::Prune{}});
            make_lazy(from);
        } else {
            make_eager(from);
        }
    } else {
        make_eager(from);
    }
    // Remembering also drops the id from `missing_`, so a graft timer still running finds nothing
    // to ask for.
    remember(id, m.payload, hops, now);
    out.push_back(Deliver{m.payload, hops, from});
    spread(id, m.payload, hops, &from, out);
}

void BroadcastTree::on_ihave(const PeerId& from, const wire::IHave& m, Out& out) {
    auto& count = announced_by_[from];
    for (const auto& a : m.announcements) {
        // The bound is tested for each id, so a long frame is cut off where the peer reaches its
        // limit; the rest is ignored.
        if (seen_.contains(a.id) || count >= bounds_.max_announcements_per_peer)
            continue;
        auto& announcers = missing_[a.id];
        if (std::ranges::any_of(announcers, [&](const Announcer& x) { return x.peer == from; }))
            continue;
        announcers.push_back({from, a.round});
        ++count;
        // Only the first announcer starts a timer. Later ones queue behind it and are asked when
        // on_timer works through the list.
        if (announcers.size() == 1)
            out.push_back(StartTimer{settings_.graft_timeout_1, GraftTimer{a.id}});
    }
}

void BroadcastTree::on_graft(const PeerId& from, const wire::Graft& m, Out& out) {
    make_eager(from);
    // Without an id the peer wants only the link; an id no longer cached gets no answer either.
    if (!m.id)
        return;
    if (const auto it = cache_.find(*m.id); it != cache_.end())
        out.push_back(Send{from, wire::Gossip{it->second.round, it->second.payload}});
}

void BroadcastTree::on_timer(const Timer& timer, Time now, Out& out) {
    if (const auto* graft = std::get_if<GraftTimer>(&timer)) {
        // No entry means the payload arrived or its announcers left, so the timer has nothing to
        // do.
        const auto it = missing_.find(graft->id);
        if (it == missing_.end())
            return;
        const Announcer first = it->second.front();
        it->second.pop_front();
        --announced_by_[first.peer];
        out.push_back(Send{first.peer, wire::Graft{graft->id}});
        make_eager(first.peer);
        // With announcers A and B, the first timer asks A and the second, after graft_timeout_2,
        // asks B. Then the entry goes, and a later announcement of the id starts afresh.
        if (it->second.empty()) {
            missing_.erase(it);
        } else {
            out.push_back(StartTimer{settings_.graft_timeout_2, *graft});
        }
    } else if (std::holds_alternative<DispatchTimer>(timer)) {
        dispatch_armed_ = false;
        for (auto& [peer, announcements] : queued_)
            out.push_back(Send{peer, wire::IHave{std::move(announcements)}});
        queued_.clear();
    } else {
        evict(now);
        out.push_back(StartTimer{settings_.cache_eviction_interval, EvictionTimer{}});
    }
}

void BroadcastTree::spread(const MessageId& id, const Payload& payload, std::uint16_t round,
                           const PeerId* from, Out& out) {
    const auto others = [&](const PeerId& p) { return !from || p != *from; };
    for (const auto& peer : eager_)
        if (others(peer))
            out.push_back(Send{peer, wire::Gossip{round, payload}});
    // Flooding sends the payload itself to lazy peers too, so nothing is queued for announcement.
    if (settings_.spreading == Spreading::flood) {
        for (const auto& peer : lazy_)
            if (others(peer))
                out.push_back(Send{peer, wire::Gossip{round, payload}});
        return;
    }
    for (const auto& peer : lazy_) {
        if (!others(peer))
            continue;
        auto& queue = queued_[peer];
        queue.push_back({id, round});
        // A full batch leaves at once instead of waiting for the timer. The clear puts the
        // moved-from vector back into a known empty state.
        if (queue.size() >= bounds_.max_announcements_per_frame) {
            out.push_back(Send{peer, wire::IHave{std::move(queue)}});
            queue.clear();
        }
    }
    // One timer serves the queues of all peers; the flag keeps a second from starting before it
    // fires.
    if (!dispatch_armed_ && !queued_.empty()) {
        dispatch_armed_ = true;
        out.push_back(StartTimer{settings_.dispatch_timeout, DispatchTimer{}});
    }
}

void BroadcastTree::remember(const MessageId& id, const Payload& payload, std::uint16_t round,
                             Time now) {
    const Time forget_at = now + settings_.message_id_retention;
    seen_[id] = forget_at;
    // The retention is the same for each id, so with a `now` that does not go back the deque stays
    // sorted by time, which evict relies on.
    seen_order_.emplace_back(forget_at, id);
    while (seen_.size() > bounds_.max_remembered_ids) {
        const auto [at, oldest] = seen_order_.front();
        seen_order_.pop_front();
        // An order entry erases its id only if the times match; a stale one is dropped without
        // touching a newer record.
        if (const auto it = seen_.find(oldest); it != seen_.end() && it->second == at)
            seen_.erase(it);
    }
    cache_[id] = Cached{payload, round, now + settings_.message_cache_retention};
    cache_order_.push_back(id);
    while (cache_.size() > bounds_.max_cached_payloads) {
        cache_.erase(cache_order_.front());
        cache_order_.pop_front();
    }
    if (const auto it = missing_.find(id); it != missing_.end()) {
        // Takes the id off the count of each announcer, or those peers would reach their bound
        // with nothing outstanding.
        for (const auto& a : it->second)
            --announced_by_[a.peer];
        missing_.erase(it);
    }
}

void BroadcastTree::forget_announcements_of(const PeerId& peer) {
    for (auto it = missing_.begin(); it != missing_.end();) {
        std::erase_if(it->second, [&](const Announcer& a) { return a.peer == peer; });
        // An emptied list is erased with its id, since on_timer takes the front of a list without
        // checking for one.
        it = it->second.empty() ? missing_.erase(it) : std::next(it);
    }
    announced_by_.erase(peer);
}

void BroadcastTree::evict(Time now) {
    // Stops at the first id still to be kept. For times 10, 20 and 30 at `now` 20, the first two
    // go.
    while (!seen_order_.empty() && seen_order_.front().first <= now) {
        const auto [at, id] = seen_order_.front();
        seen_order_.pop_front();
        if (const auto it = seen_.find(id); it != seen_.end() && it->second == at)
            seen_.erase(it);
    }
    // Order entries whose payload has already gone are discarded on the way to the first unexpired
    // one.
    while (!cache_order_.empty()) {
        const auto it = cache_.find(cache_order_.front());
        if (it != cache_.end() && it->second.expires > now)
            break;
        if (it != cache_.end())
            cache_.erase(it);
        cache_order_.pop_front();
    }
}

void BroadcastTree::make_eager(const PeerId& peer) {
    // Only neighbours are on a link of the tree; a peer that is neither is none.
    if (lazy_.erase(peer) > 0)
        eager_.insert(peer);
}

void BroadcastTree::make_lazy(const PeerId& peer) {
    if (eager_.erase(peer) > 0)
        lazy_.insert(peer);
}

} // namespace platform::overlay
