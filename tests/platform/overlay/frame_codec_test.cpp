/*
 * Checks the frame codec in both directions: messages of each listed kind are encoded, decoded and
 * encoded again, and malformed bodies must be refused with a named error. Both tests build bodies
 * through body_of, which joins the separately held payload to the encoded frame and drops the
 * length prefix. The limits are small and shared, so that cases can lie just past them.
 */
#include "platform/crypto/ed25519.hpp"
#include "platform/crypto/secret_array.hpp"
#include "platform/overlay/frame_codec.hpp"

#include <gtest/gtest.h>

namespace platform::overlay {
namespace {

const FrameLimits limits{
    .max_body = 512 + gossip_header_size, .max_shuffle_peers = 8, .max_announcements = 4};

// The same number gives the same identity each time, from a seed that is zero after its first
// byte.
PeerId peer(Byte n) {
    ByteArray<32> seed{};
    seed[0] = n;
    return PeerId::of(crypto::Ed25519KeyPair::from_seed(crypto::SecretArray<32>(seed)));
}

/// The frame's bytes after the prefix, the payload included.
Bytes body_of(const Frame& frame) {
    // encode_frame leaves the payload out of its bytes. encoded_payload points to it, or is null
    // for a frame without one.
    auto bytes = encode_frame(frame);
    if (const auto* payload = encoded_payload(frame))
        bytes.insert(bytes.end(), payload->begin(), payload->end());
    return Bytes(bytes.begin() + length_prefix_size, bytes.end());
}

TEST(FrameCodec, EveryMessageComesBackAsItWasWritten) {
    const TopicId topic{ByteArray<32>{1, 2, 3}};
    const std::vector<Message> messages{
        wire::Join{},
        wire::ForwardJoin{peer(1), 6},
        wire::Neighbor{true},
        wire::NeighborReply{false},
        wire::Shuffle{peer(2), 5, {peer(3), peer(4)}},
        wire::ShuffleReply{{peer(5)}},
        wire::Disconnect{true},
        wire::Gossip{3, std::make_shared<const Bytes>(Bytes{9, 8, 7})},
        wire::Gossip{0, std::make_shared<const Bytes>()},
        wire::IHave{{{MessageId{ByteArray<32>{4}}, 2}, {MessageId{ByteArray<32>{5}}, 9}}},
        wire::Graft{MessageId{ByteArray<32>{6}}},
        wire::Graft{},
        wire::Prune{},
    };
    for (const auto& message : messages) {
        const Frame frame{topic, message};
        const auto bytes = encode_frame(frame);
        ByteArray<length_prefix_size> prefix;
        std::copy_n(bytes.begin(), length_prefix_size, prefix.begin());
        const auto body = body_of(frame);
        // The prefix must count the payload too, although encode_frame does not append it.
        ASSERT_EQ(decode_length(prefix, limits), body.size());
        const auto decoded = decode_body(body, limits);
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_EQ(decoded->topic, topic);
        ASSERT_EQ(decoded->message.index(), message.index());
        // Encoding again gives the same bytes, so every field came back.
        EXPECT_EQ(body_of(*decoded), body);
    }
}

TEST(FrameCodec, RefusesHostileFrames) {
    const TopicId topic{};
    const auto valid = body_of(Frame{topic, wire::ShuffleReply{{peer(1)}}});
    // The single peer's key fills the last 32 bytes of this body, so overwriting them leaves the
    // rest of the frame valid.
    Bytes not_a_key = valid;
    // The y coordinate 2 (little-endian) is on no point of the curve.
    std::fill(not_a_key.end() - 32, not_a_key.end(), 0);
    not_a_key[not_a_key.size() - 32] = 2;
    // One more than the caps of 8 peers and 4 announcements. Encoding applies no limits, so
    // body_of can build these frames.
    std::vector<PeerId> nine(9, peer(2));
    std::vector<wire::Announcement> five(5, {MessageId{}, 0});
    struct Case {
        const char* what;
        Bytes body;
        std::string_view error;
    };
    const std::vector<Case> cases{
        {"empty", {}, "Truncated"},
        {"no kind", Bytes(32, 0), "Truncated"},
        {"unknown kind",
         [] {
             // The kind follows the 32 bytes of the topic, and 77 is not a known one.
             Bytes b(32, 0);
             b.push_back(77);
             return b;
         }(),
         "UnknownKind"},
        {"cut peer list", Bytes(valid.begin(), valid.end() - 1), "Truncated"},
        {"invalid key", not_a_key, "InvalidPeer"},
        {"shuffle past its cap", body_of(Frame{topic, wire::ShuffleReply{nine}}), "ListTooLong"},
        {"announcements past their cap", body_of(Frame{topic, wire::IHave{five}}), "ListTooLong"},
        {"trailing bytes",
         [&] {
             auto b = body_of(Frame{topic, wire::Prune{}});
             b.push_back(0);
             return b;
         }(),
         "TrailingBytes"},
        {"flag out of range",
         [&] {
             auto b = body_of(Frame{topic, wire::Neighbor{true}});
             // The flag is the last byte of this body, and 2 is neither false nor true.
             b.back() = 2;
             return b;
         }(),
         "BadFlag"},
        {"payload past the limit",
         body_of(Frame{topic, wire::Gossip{0, std::make_shared<const Bytes>(Bytes(513))}}),
         "TooLong"},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_body(c.body, limits);
        ASSERT_FALSE(decoded) << c.what;
        // The name is compared as well, so a body refused for the wrong reason fails the test.
        EXPECT_EQ(decoded.error().name(), c.error) << c.what;
    }
    // A length past the limit is refused from the prefix alone, before any body is read.
    EXPECT_FALSE(decode_length({0xff, 0xff, 0xff, 0xff}, limits));
    // The prefix is big-endian: 2 * 256 + 35 = 547 is the largest body allowed, which is 512 bytes
    // of payload and a gossip header of 35. One byte more is refused.
    EXPECT_TRUE(decode_length({0, 0, 2, 35}, limits));
    EXPECT_FALSE(decode_length({0, 0, 2, 36}, limits));
}

} // namespace
} // namespace platform::overlay
