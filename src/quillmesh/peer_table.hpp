#pragma once

#include "quillmesh/payloads.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace quillmesh {

using WallClock = std::chrono::system_clock;

/// A peer as the board knows it, from its last presence message.
struct Peer {
    std::string name;
    std::int64_t emoji_idx = 0;
    std::int64_t color_idx = 0;
    WallClock::time_point last_seen;
    bool online = false;

    bool operator==(const Peer&) const = default;
};

/// The participant's own colour and animal, which the board changes and presence reads.
struct OwnChoice {
    std::int64_t emoji_idx = 0;
    std::int64_t color_idx = 0;
};

/// The peers heard from, by author key in hex, and the participant's own choice, under one lock
/// that is held only while they are read or written. Any thread.
///
/// Every presence message of a new author adds an entry, and keys cost a peer nothing, so the
/// table keeps at most `max_offline_peers` of the peers that went offline, dropping the oldest;
/// what the header shows, the peers online, is the same with or without them.
class PeerTable {
public:
    static constexpr std::size_t max_offline_peers = 256;
    /// A peer silent this long is offline.
    static constexpr std::chrono::duration<double> offline_after{4.0};

    explicit PeerTable(OwnChoice own) : own_(own) {}

    /// A presence message of `author` arrived at `now`.
    void heard(const std::string& author, const PresencePayload& presence,
               WallClock::time_point now);
    /// Marks offline every peer silent for `offline_after` or longer at `now`.
    void mark_silent_offline(WallClock::time_point now);
    std::map<std::string, Peer> peers() const;

    OwnChoice own() const;
    void choose_emoji(std::int64_t emoji_idx);
    void choose_color(std::int64_t color_idx);

private:
    /// With `mutex_` held.
    void drop_oldest_offline();

    mutable std::mutex mutex_;
    std::map<std::string, Peer> peers_;
    OwnChoice own_;
};

} // namespace quillmesh
