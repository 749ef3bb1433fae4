#pragma once

// What the layer is started with. The defaults are the values every node of the network uses.

#include "platform/quic/alpn.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::overlay {

using std::chrono::milliseconds;
using std::chrono::seconds;

/// The partial views of one topic's membership, and how peers travel between them.
struct MembershipSettings {
    /// The neighbours a node keeps: messages travel only between them.
    std::uint64_t active_view_capacity = 5;
    /// Known peers held back to replace neighbours that leave.
    std::uint64_t passive_view_capacity = 30;
    /// How far a joining peer's announcement walks before a node takes it as a neighbour.
    std::uint16_t active_random_walk_length = 6;
    /// At which step of that walk the joining peer is put into a passive view.
    std::uint16_t passive_random_walk_length = 3;
    /// How far a shuffle walks before it is answered.
    std::uint16_t shuffle_random_walk_length = 6;
    /// How many neighbours and passive peers a shuffle carries.
    std::uint64_t shuffle_active_view_count = 3;
    std::uint64_t shuffle_passive_view_count = 4;
    std::chrono::nanoseconds shuffle_interval = seconds(60);
    /// How long a peer asked to become a neighbour has to answer.
    std::chrono::nanoseconds neighbor_request_timeout = milliseconds(500);
};

/// How the broadcast tree forms and repairs itself.
enum class Spreading : std::uint8_t {
    /// Payloads along a tree, announcements over the other links, repair by graft.
    tree,
    /// Every payload to every neighbour: the baseline the tree is measured against.
    flood,
};

struct BroadcastSettings {
    /// How long a missing message may stay announced-only before it is asked for, and then how
    /// long each further announcer is given.
    std::chrono::nanoseconds graft_timeout_1 = milliseconds(80);
    std::chrono::nanoseconds graft_timeout_2 = milliseconds(40);
    /// Announcements wait this long so that several go out in one frame.
    std::chrono::nanoseconds dispatch_timeout = milliseconds(5);
    /// A message announced this many hops nearer than it arrived moves the tree onto the nearer
    /// link.
    std::uint16_t optimization_threshold = 7;
    /// How long payloads are kept to answer grafts, and message ids to drop repeats.
    std::chrono::nanoseconds message_cache_retention = seconds(30);
    std::chrono::nanoseconds message_id_retention = seconds(90);
    std::chrono::nanoseconds cache_eviction_interval = seconds(1);
    Spreading spreading = Spreading::tree;
};

/// The layer's own bounds on what peers can make it hold, beyond the retention times above.
struct Bounds {
    /// Payloads kept for grafts, whatever their age.
    std::size_t max_cached_payloads = 2048;
    /// Message ids remembered to drop repeats.
    std::size_t max_remembered_ids = 16384;
    /// Announced message ids a peer may have waiting for their payload.
    std::size_t max_announcements_per_peer = 512;
    /// Announcements one frame carries, and waiting to go out to one peer.
    std::size_t max_announcements_per_frame = 256;
    /// Topics a peer may share with this node at once.
    std::size_t max_topics_per_peer = 64;
    /// Frames waiting to be written to one peer; beyond it frames are dropped, as if lost.
    std::size_t max_queued_frames_per_peer = 1024;
    /// Commands of one subscription waiting for the layer; a sender waits beyond it.
    std::size_t commands_per_subscription = 128;
    /// Events one subscription's reader may fall behind before it skips some.
    std::size_t events_per_subscription = 128;
};

/// The smallest maximum message size the layer accepts: room for the messages of the layer's
/// own protocol, which the size also bounds.
inline constexpr std::size_t min_message_size = 512;

struct Settings {
    MembershipSettings membership;
    BroadcastSettings broadcast;
    /// The largest payload `broadcast` accepts; also bounds every frame read.
    std::size_t max_message_size = 4096;
    /// The protocol identifier under which the layer opens its connections.
    quic::Alpn alpn{};
    Bounds bounds;
};

} // namespace platform::overlay
