/*
 * Runs the topics of one node, each pairing a membership with a broadcast tree, and turns their
 * outputs into steps for the caller to carry out. An input is routed to its topic, the membership
 * or the tree handles it, and one of the two `apply` overloads translates the result. Neighbour
 * changes from the membership are passed on to the tree there, which keeps the two in agreement.
 * Topics share the link to a peer, so a close is requested only when no topic uses that peer any
 * longer.
 */
#include "platform/overlay/overlay_state.hpp"

namespace platform::overlay {

namespace {

bool is_membership(const Message& m) {
    return std::holds_alternative<wire::Join>(m) || std::holds_alternative<wire::ForwardJoin>(m) ||
           std::holds_alternative<wire::Neighbor>(m) ||
           std::holds_alternative<wire::NeighborReply>(m) ||
           std::holds_alternative<wire::Shuffle>(m) ||
           std::holds_alternative<wire::ShuffleReply>(m) ||
           std::holds_alternative<wire::Disconnect>(m);
}

/// Messages with which a peer asks to share one more topic with this node.
bool opens_topic(const Message& m) {
    return std::holds_alternative<wire::Join>(m) || std::holds_alternative<wire::Neighbor>(m);
}

} // namespace

OverlayState::OverlayState(PeerId me, const Settings& settings, const ByteArray<32>& seed)
    : me_(me), settings_(settings), random_(seed) {}

FrameLimits OverlayState::frame_limits() const {
    const auto& m = settings_.membership;
    // With sample counts of 3 and 4 the shuffle limit is 8, the longest list `Membership::shuffle`
    // builds. A reply is no longer than the shuffle it answers, so the same limit covers it.
    return FrameLimits{
        .max_body = settings_.max_message_size + gossip_header_size,
        // A shuffle carries its origin beside the samples of both views.
        .max_shuffle_peers = m.shuffle_active_view_count + m.shuffle_passive_view_count + 1,
        .max_announcements = settings_.bounds.max_announcements_per_frame,
    };
}

void OverlayState::subscribe(const TopicId& topic, std::span<const PeerId> bootstrap, Out& out) {
    // A new topic gets an empty pointer here, which the check below fills. Subscribing again keeps
    // the existing state and its running timers and merely asks the further bootstrap peers.
    auto& state = topics_[topic];
    Membership::Out membership_out;
    BroadcastTree::Out tree_out;
    if (!state) {
        state = std::make_unique<Topic>(me_, settings_, random_);
        state->membership.start(membership_out);
        state->tree.start(tree_out);
    }
    state->membership.join(bootstrap, membership_out);
    apply(topic, tree_out, out);
    apply(topic, *state, membership_out, Time{}, out);
}

void OverlayState::join(const TopicId& topic, std::span<const PeerId> peers, Out& out) {
    const auto it = topics_.find(topic);
    if (it == topics_.end())
        return;
    Membership::Out membership_out;
    it->second->membership.join(peers, membership_out);
    apply(topic, *it->second, membership_out, Time{}, out);
}

// False means that the topic is not subscribed or that the tree declined the payload; any outputs
// of the tree are applied in either case.
bool OverlayState::broadcast(const TopicId& topic, Payload payload, Time now, Out& out) {
    const auto it = topics_.find(topic);
    if (it == topics_.end())
        return false;
    BroadcastTree::Out tree_out;
    const bool sent = it->second->tree.broadcast(std::move(payload), now, tree_out);
    apply(topic, tree_out, out);
    return sent;
}

void OverlayState::leave(const TopicId& topic, Out& out) {
    const auto it = topics_.find(topic);
    if (it == topics_.end())
        return;
    // Moving the state out keeps it alive for the goodbyes below, while `topics_of` already counts
    // the remaining topics alone.
    auto state = std::move(it->second);
    topics_.erase(it);
    Membership::Out membership_out;
    state->membership.leave(membership_out);
    // Neighbour-down outputs are passed over here: the tree goes away with the topic, and no
    // events are emitted for them.
    for (auto& o : membership_out) {
        if (auto* send = std::get_if<membership::Send>(&o)) {
            out.push_back(step::SendFrame{send->to, Frame{topic, std::move(send->message)}});
        } else if (auto* release = std::get_if<membership::Release>(&o)) {
            close_if_unused(release->peer, out);
        }
    }
}

void OverlayState::on_frame(const PeerId& from, const Frame& frame, Time now, Out& out) {
    const auto it = topics_.find(frame.topic);
    // A frame for a topic this node is not in gets no answer, but its link is closed if no other
    // topic needs it.
    if (from == me_ || it == topics_.end()) {
        close_if_unused(from, out);
        return;
    }
    auto& state = *it->second;
    if (is_membership(frame.message)) {
        // The limit applies to topics the peer would newly enter. With a limit of 4 and a peer
        // used by 4 topics, its Join for a fifth is dropped without a reply, while a Join in one
        // of the four still goes through.
        if (opens_topic(frame.message) && !state.membership.uses(from) &&
            topics_of(from) >= settings_.bounds.max_topics_per_peer)
            return;
        Membership::Out membership_out;
        state.membership.on_message(from, frame.message, membership_out);
        apply(frame.topic, state, membership_out, now, out);
        return;
    }
    // The tree runs over neighbours only: anyone else's payloads and announcements are dropped.
    if (std::ranges::find(state.membership.active(), from) == state.membership.active().end())
        return;
    BroadcastTree::Out tree_out;
    state.tree.on_message(from, frame.message, now, tree_out);
    apply(frame.topic, tree_out, out);
}

void OverlayState::on_link_lost(const PeerId& peer, Out& out) {
    // The link served every topic at once, so each one is told. Applying the outputs adds and
    // removes no topics, which keeps this iteration valid.
    for (auto& [topic, state] : topics_) {
        Membership::Out membership_out;
        state->membership.on_link_lost(peer, membership_out);
        apply(topic, *state, membership_out, Time{}, out);
    }
}

void OverlayState::on_unreachable(const PeerId& peer, Out& out) {
    for (auto& [topic, state] : topics_) {
        Membership::Out membership_out;
        state->membership.on_unreachable(peer, membership_out);
        apply(topic, *state, membership_out, Time{}, out);
    }
}

void OverlayState::on_timer(const TimerKey& key, Time now, Out& out) {
    // A timer can fire after its topic was left; it then finds no entry and is ignored.
    const auto it = topics_.find(key.topic);
    if (it == topics_.end())
        return;
    if (const auto* m = std::get_if<membership::Timer>(&key.timer)) {
        Membership::Out membership_out;
        it->second->membership.on_timer(*m, membership_out);
        apply(key.topic, *it->second, membership_out, now, out);
    } else {
        BroadcastTree::Out tree_out;
        it->second->tree.on_timer(std::get<broadcast::Timer>(key.timer), now, tree_out);
        apply(key.topic, tree_out, out);
    }
}

// Runs after the membership has finished its step, so `close_if_unused` sees the final lists. A
// peer released and then asked again within one step therefore stays connected. Outputs are taken
// in order, so the tree hears of a new neighbour before any later output is handled.
void OverlayState::apply(const TopicId& topic, Topic& state, Membership::Out& membership_out, Time,
                         Out& out) {
    for (auto& o : membership_out) {
        if (auto* send = std::get_if<membership::Send>(&o)) {
            out.push_back(step::SendFrame{send->to, Frame{topic, std::move(send->message)}});
        } else if (auto* release = std::get_if<membership::Release>(&o)) {
            close_if_unused(release->peer, out);
        } else if (auto* up = std::get_if<membership::NeighborUp>(&o)) {
            state.tree.on_neighbor_up(up->peer);
            out.push_back(step::Emit{topic, event::NeighborUp{up->peer}});
        } else if (auto* down = std::get_if<membership::NeighborDown>(&o)) {
            state.tree.on_neighbor_down(down->peer);
            out.push_back(step::Emit{topic, event::NeighborDown{down->peer}});
        } else if (auto* timer = std::get_if<membership::StartTimer>(&o)) {
            out.push_back(step::StartTimer{timer->after, TimerKey{topic, timer->timer}});
        }
    }
}

void OverlayState::apply(const TopicId& topic, BroadcastTree::Out& tree_out, Out& out) {
    for (auto& o : tree_out) {
        if (auto* send = std::get_if<broadcast::Send>(&o)) {
            // Checked before the message is moved into the frame. The count is per receiver: one
            // payload sent to 3 neighbours adds 3.
            if (std::holds_alternative<wire::Gossip>(send->message))
                ++counters_.payloads_sent;
            out.push_back(step::SendFrame{send->to, Frame{topic, std::move(send->message)}});
        } else if (auto* deliver = std::get_if<broadcast::Deliver>(&o)) {
            ++counters_.deliveries;
            out.push_back(step::Emit{topic, event::Received{std::move(deliver->payload),
                                                            Swarm{deliver->hops}, deliver->from}});
        } else if (auto* timer = std::get_if<broadcast::StartTimer>(&o)) {
            out.push_back(step::StartTimer{timer->after, TimerKey{topic, timer->timer}});
        }
    }
}

void OverlayState::close_if_unused(const PeerId& peer, Out& out) {
    if (topics_of(peer) == 0)
        out.push_back(step::ClosePeer{peer});
}

// Counts topics where the peer is a neighbour or has been asked to become one. Being in a passive
// view does not count, so it neither holds a link open nor uses up the peer's topic limit.
std::size_t OverlayState::topics_of(const PeerId& peer) const {
    std::size_t count = 0;
    for (const auto& [topic, state] : topics_)
        count += state->membership.uses(peer) ? 1 : 0;
    return count;
}

// Returns a copy, which later membership changes do not touch; an unknown topic gives an empty
// list.
std::vector<PeerId> OverlayState::neighbors(const TopicId& topic) const {
    const auto it = topics_.find(topic);
    return it == topics_.end() ? std::vector<PeerId>{} : it->second->membership.active();
}

// The pointer is null for an unknown topic. Otherwise it refers to live state that `leave`
// destroys, so it must not be kept beyond that call.
const Membership* OverlayState::membership(const TopicId& topic) const {
    const auto it = topics_.find(topic);
    return it == topics_.end() ? nullptr : &it->second->membership;
}

const BroadcastTree* OverlayState::tree(const TopicId& topic) const {
    const auto it = topics_.find(topic);
    return it == topics_.end() ? nullptr : &it->second->tree;
}

} // namespace platform::overlay
