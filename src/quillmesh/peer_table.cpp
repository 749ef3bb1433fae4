/*
 * Keeps the latest presence of each author and the participant's own choice, with each public
 * method taking the one mutex. Messages put peers online; a sweep with the current time puts
 * silent ones offline and then trims the offline ones.
 */
#include "quillmesh/peer_table.hpp"

#include <algorithm>
#include <vector>

namespace quillmesh {

void PeerTable::heard(const std::string& author, const PresencePayload& presence,
                      WallClock::time_point now) {
    std::lock_guard lock(mutex_);
    // Replaces the whole entry, so a peer that was offline comes back online.
    peers_[author] = {presence.name, presence.emoji_idx, presence.color_idx, now, true};
}

void PeerTable::mark_silent_offline(WallClock::time_point now) {
    std::lock_guard lock(mutex_);
    for (auto& [key, peer] : peers_)
        if (now - peer.last_seen >= offline_after)
            peer.online = false;
    // Runs after the marking, so peers that just went offline count towards the limit.
    drop_oldest_offline();
}

void PeerTable::drop_oldest_offline() {
    std::vector<std::map<std::string, Peer>::iterator> offline;
    for (auto entry = peers_.begin(); entry != peers_.end(); ++entry)
        if (!entry->second.online)
            offline.push_back(entry);
    if (offline.size() <= max_offline_peers)
        return;
    const auto excess = static_cast<std::ptrdiff_t>(offline.size() - max_offline_peers);
    // With 300 offline, excess is 44: the 44 oldest move to the front, in no particular order.
    std::nth_element(offline.begin(), offline.begin() + excess, offline.end(),
                     [](auto a, auto b) { return a->second.last_seen < b->second.last_seen; });
    for (auto entry = offline.begin(); entry != offline.begin() + excess; ++entry)
        peers_.erase(*entry);
}

std::map<std::string, Peer> PeerTable::peers() const {
    // The caller gets a copy and can walk it without the lock.
    std::lock_guard lock(mutex_);
    return peers_;
}

OwnChoice PeerTable::own() const {
    std::lock_guard lock(mutex_);
    return own_;
}

void PeerTable::choose_emoji(std::int64_t emoji_idx) {
    std::lock_guard lock(mutex_);
    own_.emoji_idx = emoji_idx;
}

void PeerTable::choose_color(std::int64_t color_idx) {
    std::lock_guard lock(mutex_);
    own_.color_idx = color_idx;
}

} // namespace quillmesh
