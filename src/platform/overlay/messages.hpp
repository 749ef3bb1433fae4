#pragma once

// The messages peers exchange, per topic: those of the membership, which keep each node's
// partial views, and those of the broadcast tree, which carry payloads and announce them.

#include "platform/base/bytes.hpp"
#include "platform/overlay/ids.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace platform::overlay {

/// A payload shared, never copied, between the caches, the frames and the readers.
using Payload = std::shared_ptr<const Bytes>;

namespace wire {

/// Asks the receiver to take the sender into the topic's overlay.
struct Join {};
/// A joining peer's announcement on its random walk; `ttl` counts the steps left.
struct ForwardJoin {
    PeerId peer;
    std::uint16_t ttl;
};
/// Asks the receiver to become a neighbour; a high-priority request comes from a node without
/// any, and is never refused.
struct Neighbor {
    bool high_priority;
};
/// The answer to `Join` and to `Neighbor`.
struct NeighborReply {
    bool accepted;
};
/// A sample of the origin's views on a random walk, answered by the walk's last node.
struct Shuffle {
    PeerId origin;
    std::uint16_t ttl;
    std::vector<PeerId> peers;
};
struct ShuffleReply {
    std::vector<PeerId> peers;
};
/// The sender drops the receiver from its neighbours; `alive` says it may be asked again.
struct Disconnect {
    bool alive;
};

/// A payload on the tree; `round` counts its hops so far. Its id is its hash, computed by the
/// receiver, so that no id travels with it.
struct Gossip {
    std::uint16_t round;
    Payload payload;
};
struct Announcement {
    MessageId id;
    std::uint16_t round;
};
/// The ids of payloads the sender has, sent over the links off the tree.
struct IHave {
    std::vector<Announcement> announcements;
};
/// Moves the link onto the tree; with an id it also asks for that payload.
struct Graft {
    std::optional<MessageId> id;
};
/// Moves the link off the tree: the receiver sends only announcements over it.
struct Prune {};

} // namespace wire

using Message = std::variant<wire::Join, wire::ForwardJoin, wire::Neighbor, wire::NeighborReply,
                             wire::Shuffle, wire::ShuffleReply, wire::Disconnect, wire::Gossip,
                             wire::IHave, wire::Graft, wire::Prune>;

/// One message of one topic, as a frame carries it.
struct Frame {
    TopicId topic;
    Message message;
};

} // namespace platform::overlay
