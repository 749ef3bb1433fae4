/*
 * Turns gossip frames into bytes and back. On the way in, `decode_length` checks the four-byte
 * prefix, then `decode_body` runs a `Reader` over the body: topic, kind, and the fields that
 * `decode_message` picks by kind. The first failed read ends the decoding and its error is passed
 * up unchanged. On the way out, `encode_frame` lets `Encoder` append the fields to a `Writer`, and
 * a payload's bytes stay outside, to be fetched with `encoded_payload` and written right after.
 * `decode_message` and `Encoder` must agree on field order and widths.
 */
#include "platform/overlay/frame_codec.hpp"

#include <algorithm>

// The frame format, all integers big-endian:
//
//     frame  = length:u32 body              length counts the body's bytes
//     body   = topic:32 kind:u8 fields
//
//     kind  message        fields
//     0     Join           (none)
//     1     ForwardJoin    peer:32 ttl:u16
//     2     Neighbor       high_priority:u8 (0 or 1)
//     3     NeighborReply  accepted:u8 (0 or 1)
//     4     Shuffle        origin:32 ttl:u16 count:u16 peer:32 * count
//     5     ShuffleReply   count:u16 peer:32 * count
//     6     Disconnect     alive:u8 (0 or 1)
//     7     Gossip         round:u16 payload (the rest of the body, possibly empty)
//     8     IHave          count:u16 (id:32 round:u16) * count
//     9     Graft          has_id:u8 (0 or 1) [id:32]
//     10    Prune          (none)
//
// Nothing follows the fields. Every peer id must be a valid key; every count is capped by the
// settings the node itself runs with, so that a peer cannot make it hold more than it would send.

namespace platform::overlay {
namespace {

// The enumerators count up from 0 in this order and go on the wire as they are, so a new kind
// belongs at the end: inserting one earlier would renumber those after it. The enum is unscoped so
// that its values convert to `Byte` without a cast.
enum Kind : Byte {
    join,
    forward_join,
    neighbor,
    neighbor_reply,
    shuffle,
    shuffle_reply,
    disconnect,
    gossip,
    ihave,
    graft,
    prune,
};

// A cursor over a borrowed body. Every read goes through `take` or `rest`, so the bounds check
// sits in one place; the body must outlive the reader and the views it hands out.
class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) {}

    Result<ByteView, FrameError> take(std::size_t count, std::string_view field) {
        // Checked before the view is split, because `first` and `subspan` past the end are
        // undefined. A failed read consumes nothing.
        if (bytes_.size() < count)
            return std::unexpected(frame_error::Truncated{field});
        auto taken = bytes_.first(count);
        bytes_ = bytes_.subspan(count);
        return taken;
    }
    Result<std::uint8_t, FrameError> u8(std::string_view field) {
        auto b = take(1, field);
        if (!b)
            return std::unexpected(b.error());
        return (*b)[0];
    }
    Result<bool, FrameError> flag(std::string_view field) {
        auto b = u8(field);
        if (!b)
            return std::unexpected(b.error());
        // Only 0 and 1 pass, so each flag has a single encoding; a byte of 2 is refused rather
        // than read as true.
        if (*b > 1)
            return std::unexpected(frame_error::BadFlag{*b});
        return *b == 1;
    }
    Result<std::uint16_t, FrameError> u16(std::string_view field) {
        auto b = take(2, field);
        if (!b)
            return std::unexpected(b.error());
        // The high byte comes first: 0x01 0x2C gives 256 + 44 = 300. The operands are promoted to
        // int before the shift, so no bits are lost.
        return static_cast<std::uint16_t>((*b)[0] << 8 | (*b)[1]);
    }
    template <std::size_t N> Result<ByteArray<N>, FrameError> array(std::string_view field) {
        auto b = take(N, field);
        if (!b)
            return std::unexpected(b.error());
        ByteArray<N> out;
        std::ranges::copy(*b, out.begin());
        return out;
    }
    Result<PeerId, FrameError> peer(std::string_view field) {
        auto b = take(32, field);
        if (!b)
            return std::unexpected(b.error());
        // Building the id can fail, as not every 32 bytes are a valid key; such a peer refuses the
        // whole frame, even deep inside a list.
        auto id = PeerId::from_bytes(*b);
        if (!id)
            return std::unexpected(frame_error::InvalidPeer{});
        return *id;
    }
    /// A count, refused past `cap` before any entry is read.
    Result<std::size_t, FrameError> count(std::size_t cap) {
        auto n = u16("count");
        if (!n)
            return std::unexpected(n.error());
        // A count equal to the cap passes: with a cap of 8, 8 entries are read and 9 are refused.
        // Callers reserve memory from this number, so the cap also bounds what a short frame with
        // a large count can make them allocate.
        if (*n > cap)
            return std::unexpected(frame_error::ListTooLong{*n, cap});
        return *n;
    }
    Result<std::vector<PeerId>, FrameError> peers(std::size_t cap) {
        auto n = count(cap);
        if (!n)
            return std::unexpected(n.error());
        std::vector<PeerId> out;
        out.reserve(*n);
        for (std::size_t i = 0; i < *n; ++i) {
            auto p = peer("peer list");
            if (!p)
                return std::unexpected(p.error());
            out.push_back(*p);
        }
        return out;
    }
    // Takes everything left and empties the reader, so the check for trailing bytes in
    // `decode_body` finds 0 after a payload.
    ByteView rest() {
        auto all = bytes_;
        bytes_ = {};
        return all;
    }
    std::size_t left() const { return bytes_.size(); }

private:
    ByteView bytes_;
};

// Unwraps a result inside a function that returns a `Result<_, FrameError>`.
#define OVERLAY_TRY(name, expression)                                                              \
    auto name##_result = (expression);                                                             \
    if (!name##_result)                                                                            \
        return std::unexpected(name##_result.error());                                             \
    auto name = std::move(*name##_result)

// Reads the fields of one kind, after topic and kind were consumed. It leaves surplus bytes in
// `in` for the caller to refuse.
Result<Message, FrameError> decode_message(Byte kind, Reader& in, const FrameLimits& limits) {
    switch (kind) {
    case join:
        return wire::Join{};
    // The braces are needed: `OVERLAY_TRY` declares variables, and a later case label may not jump
    // past their initialisation within one scope.
    case forward_join: {
        OVERLAY_TRY(peer, in.peer("forwarded peer"));
        OVERLAY_TRY(ttl, in.u16("ttl"));
        return wire::ForwardJoin{peer, ttl};
    }
    case neighbor: {
        OVERLAY_TRY(high, in.flag("priority"));
        return wire::Neighbor{high};
    }
    case neighbor_reply: {
        OVERLAY_TRY(accepted, in.flag("answer"));
        return wire::NeighborReply{accepted};
    }
    case shuffle: {
        OVERLAY_TRY(origin, in.peer("origin"));
        OVERLAY_TRY(ttl, in.u16("ttl"));
        OVERLAY_TRY(peers, in.peers(limits.max_shuffle_peers));
        return wire::Shuffle{origin, ttl, std::move(peers)};
    }
    case shuffle_reply: {
        OVERLAY_TRY(peers, in.peers(limits.max_shuffle_peers));
        return wire::ShuffleReply{std::move(peers)};
    }
    case disconnect: {
        OVERLAY_TRY(alive, in.flag("alive"));
        return wire::Disconnect{alive};
    }
    case gossip: {
        OVERLAY_TRY(round, in.u16("round"));
        const auto rest = in.rest();
        // The payload is copied here because `rest` only views the body's buffer, while the
        // message may outlive it. An empty payload still gives a non-null pointer, to empty bytes.
        return wire::Gossip{round, std::make_shared<const Bytes>(rest.begin(), rest.end())};
    }
    case ihave: {
        OVERLAY_TRY(n, in.count(limits.max_announcements));
        wire::IHave out;
        out.announcements.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            OVERLAY_TRY(id, in.array<32>("message id"));
            OVERLAY_TRY(round, in.u16("round"));
            out.announcements.push_back({MessageId{id}, round});
        }
        return out;
    }
    case graft: {
        OVERLAY_TRY(has_id, in.flag("graft"));
        // With a flag of 0 the message ends here; an id sent all the same is left unread and
        // refused as trailing bytes.
        if (!has_id)
            return wire::Graft{};
        OVERLAY_TRY(id, in.array<32>("message id"));
        return wire::Graft{MessageId{id}};
    }
    case prune:
        return wire::Prune{};
    default:
        return std::unexpected(frame_error::UnknownKind{kind});
    }
}

// Appends fields in the byte order `Reader` expects. It checks no caps: keeping lists within the
// receiver's limits, and within what a u16 count can hold, is up to whoever builds the message.
class Writer {
public:
    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint16_t v) {
        out.push_back(static_cast<Byte>(v >> 8));
        out.push_back(static_cast<Byte>(v));
    }
    void bytes(ByteView b) { out.insert(out.end(), b.begin(), b.end()); }
    void peers(const std::vector<PeerId>& list) {
        u16(static_cast<std::uint16_t>(list.size()));
        for (const auto& p : list)
            bytes(p.public_key());
    }
    Bytes out;
};

// One overload for each message alternative, chosen by `std::visit`. Each writes its kind first
// and then its fields in the order `decode_message` reads them; a change to one side needs the
// same change to the other.
struct Encoder {
    Writer& w;
    void operator()(const wire::Join&) { w.u8(join); }
    void operator()(const wire::ForwardJoin& m) {
        w.u8(forward_join);
        w.bytes(m.peer.public_key());
        w.u16(m.ttl);
    }
    void operator()(const wire::Neighbor& m) {
        w.u8(neighbor);
        // A bool converts to exactly 0 or 1, the two values `flag` accepts.
        w.u8(m.high_priority);
    }
    void operator()(const wire::NeighborReply& m) {
        w.u8(neighbor_reply);
        w.u8(m.accepted);
    }
    void operator()(const wire::Shuffle& m) {
        w.u8(shuffle);
        w.bytes(m.origin.public_key());
        w.u16(m.ttl);
        w.peers(m.peers);
    }
    void operator()(const wire::ShuffleReply& m) {
        w.u8(shuffle_reply);
        w.peers(m.peers);
    }
    void operator()(const wire::Disconnect& m) {
        w.u8(disconnect);
        w.u8(m.alive);
    }
    // Stops after the round: the payload is left out so that it need not be copied, and
    // `encode_frame` adds only its size to the length.
    void operator()(const wire::Gossip& m) {
        w.u8(gossip);
        w.u16(m.round);
    }
    void operator()(const wire::IHave& m) {
        w.u8(ihave);
        w.u16(static_cast<std::uint16_t>(m.announcements.size()));
        for (const auto& a : m.announcements) {
            w.bytes(a.id.bytes);
            w.u16(a.round);
        }
    }
    void operator()(const wire::Graft& m) {
        w.u8(graft);
        w.u8(m.id.has_value());
        if (m.id)
            w.bytes(m.id->bytes);
    }
    void operator()(const wire::Prune&) { w.u8(prune); }
};

} // namespace

Result<std::size_t, FrameError> decode_length(const ByteArray<length_prefix_size>& prefix,
                                              const FrameLimits& limits) {
    // Each byte is widened to `size_t` before shifting, so a top byte of 0x80 or more does not
    // reach an int's sign bit. The prefix 00 00 01 02 gives 256 + 2 = 258.
    const std::size_t length = std::size_t{prefix[0]} << 24 | std::size_t{prefix[1]} << 16 |
                               std::size_t{prefix[2]} << 8 | std::size_t{prefix[3]};
    if (length > limits.max_body)
        return std::unexpected(frame_error::TooLong{length, limits.max_body});
    return length;
}

Result<Frame, FrameError> decode_body(ByteView body, const FrameLimits& limits) {
    // Checked again because this function can be called with a body whose length never passed
    // through `decode_length`.
    if (body.size() > limits.max_body)
        return std::unexpected(frame_error::TooLong{body.size(), limits.max_body});
    Reader in(body);
    // A body needs at least 33 bytes: an empty one fails at the topic, one of 32 bytes at the
    // kind.
    OVERLAY_TRY(topic, in.array<32>("topic"));
    OVERLAY_TRY(kind, in.u8("kind"));
    OVERLAY_TRY(message, decode_message(kind, in, limits));
    if (in.left() != 0)
        return std::unexpected(frame_error::TrailingBytes{in.left()});
    return Frame{TopicId{topic}, std::move(message)};
}

// The pointer is borrowed from the frame's shared payload and is good only while something holds
// that payload. It is null for other kinds and for an unset payload, but not for an empty one.
const Bytes* encoded_payload(const Frame& frame) {
    const auto* g = std::get_if<wire::Gossip>(&frame.message);
    return g && g->payload ? g->payload.get() : nullptr;
}

Bytes encode_frame(const Frame& frame) {
    Writer w;
    // Reserves the prefix's place, since the length is known only once the fields are written.
    w.out.resize(length_prefix_size);
    w.bytes(frame.topic.bytes);
    std::visit(Encoder{w}, frame.message);
    const auto* payload = encoded_payload(frame);
    // Counts the body alone, with the payload that is not in `out`. A Join has 32 + 1 = 33; a
    // payload of 100 bytes gives 35 + 100 = 135, although only 39 bytes are returned.
    const std::size_t length = w.out.size() - length_prefix_size + (payload ? payload->size() : 0);
    // Writes the highest byte first: the shifts are 24, 16, 8 and 0, so 135 becomes 00 00 00 87 in
    // hex.
    for (std::size_t i = 0; i < length_prefix_size; ++i)
        w.out[i] = static_cast<Byte>(length >> (8 * (length_prefix_size - 1 - i)));
    // `out` is a member, not a local variable, so without the move it would be copied.
    return std::move(w.out);
}

} // namespace platform::overlay
