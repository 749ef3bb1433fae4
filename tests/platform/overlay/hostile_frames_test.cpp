#include "gossip_cluster.hpp"
#include "platform/overlay/frame_codec.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>
#include <numeric>

namespace platform::overlay {
namespace {

using test_support::inside_namespace_with_loopback;
using testing::Cluster;
using testing::Collector;

const TopicId topic{ByteArray<32>{42}};

Bytes with_prefix(std::size_t length, ByteView body) {
    Bytes out{static_cast<Byte>(length >> 24), static_cast<Byte>(length >> 16),
              static_cast<Byte>(length >> 8), static_cast<Byte>(length)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes framed(const Frame& frame) {
    auto bytes = encode_frame(frame);
    if (const auto* payload = encoded_payload(frame))
        bytes.insert(bytes.end(), payload->begin(), payload->end());
    return bytes;
}

/// A ForwardJoin body whose peer id is replaced by `peer`.
Bytes forward_join_naming(ByteView peer) {
    auto bytes = framed(Frame{topic, wire::ForwardJoin{PeerId::of(testing::random_key_pair()), 3}});
    std::copy(peer.begin(), peer.end(), bytes.begin() + length_prefix_size + 33);
    return bytes;
}

/// What a hostile peer sends, in order: a payload while it is no neighbour, a join, then
/// `frames`, then `after` as a neighbour.
struct HostileScript {
    Payload before;
    std::vector<Bytes> frames;
    Payload after;
    std::size_t max_body;
};

/// Runs `script` over a connection of `hostile` to `to` and returns the frame answering its
/// join; the connection stays in `held` so that closing it drops nothing on its way.
runtime::Task<std::optional<Frame>> play(quic::Endpoint hostile, addressing::EndpointAddress to,
                                         HostileScript script,
                                         std::shared_ptr<std::optional<quic::Connection>> held) {
    const auto& before = script.before;
    const auto& after = script.after;
    const auto max_body = script.max_body;
    auto connecting = co_await hostile.connect(to, testing::gossip_alpn());
    if (!connecting)
        co_return std::nullopt;
    auto connection = co_await connecting->established();
    if (!connection)
        co_return std::nullopt;
    *held = *connection;
    auto stream = co_await connection->open_bi();
    if (!stream)
        co_return std::nullopt;
    // A payload from a peer that is no neighbour is dropped; then it joins.
    if (!co_await runtime::write_all(stream->send, framed(Frame{topic, wire::Gossip{0, before}})))
        co_return std::nullopt;
    if (!co_await runtime::write_all(stream->send, framed(Frame{topic, wire::Join{}})))
        co_return std::nullopt;
    ByteArray<length_prefix_size> prefix;
    for (std::size_t got = 0; got < prefix.size();) {
        auto n = co_await stream->recv.read(std::span(prefix).subspan(got));
        if (!n || *n == 0)
            co_return std::nullopt;
        got += *n;
    }
    const FrameLimits limits{max_body, 8, 256};
    Bytes body(*decode_length(prefix, limits));
    for (std::size_t got = 0; got < body.size();) {
        auto n = co_await stream->recv.read(std::span(body).subspan(got));
        if (!n || *n == 0)
            co_return std::nullopt;
        got += *n;
    }
    for (const auto& frame : script.frames)
        if (!co_await runtime::write_all(stream->send, frame))
            co_return std::nullopt;
    // The link survived all of it: as a neighbour now, its payload is taken.
    (void)co_await runtime::write_all(stream->send, framed(Frame{topic, wire::Gossip{0, after}}));
    auto frame = decode_body(body, limits);
    if (!frame)
        co_return std::nullopt;
    co_return *frame;
}

TEST(Network, HostileFramesAreDroppedAndTheOverlayGoesOn) {
    if (!inside_namespace_with_loopback())
        return;
    Cluster cluster(12);
    cluster.start(0, topic, {});
    for (std::size_t i = 1; i < cluster.size(); ++i)
        cluster.start(i, topic, {i - 1});
    std::vector<std::size_t> everyone(cluster.size());
    std::iota(everyone.begin(), everyone.end(), 0);
    ASSERT_TRUE(cluster.wait_until_joined(everyone));
    auto& target = cluster.node(0);

    const Settings settings;
    const std::size_t max_body = settings.max_message_size + gossip_header_size;
    ByteArray<32> not_a_key{2};
    const auto own_id = target.id().public_key();
    const auto before = std::make_shared<const Bytes>(Bytes(100, 0xbb));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const std::vector<Case> cases{
        {"length past the limit", with_prefix(max_body + 1, Bytes(max_body + 1, 0))},
        {"length shorter than the fields", with_prefix(3, Bytes{1, 2, 3})},
        {"unknown kind",
         [] {
             Bytes b(32, 42);
             b.push_back(99);
             return with_prefix(33, b);
         }()},
        {"invalid key", forward_join_naming(not_a_key)},
        {"the node's own id", forward_join_naming(own_id)},
        {"own id as shuffle origin", framed(Frame{topic, wire::Shuffle{target.id(), 0, {}}})},
        {"shuffle list past its cap",
         framed(Frame{topic, wire::ShuffleReply{std::vector<PeerId>(9, cluster.node(3).id())}})},
        {"announcements past their cap",
         framed(Frame{topic, wire::IHave{std::vector<wire::Announcement>(
                                 settings.bounds.max_announcements_per_frame + 1)}})},
        {"graft of an unknown message", framed(Frame{topic, wire::Graft{MessageId{{9}}}})},
        {"join of an unknown topic", framed(Frame{TopicId{{1}}, wire::Join{}})},
    };

    auto hostile = testing::bind_or_fail(testing::loopback_options());
    const auto after = std::make_shared<const Bytes>(Bytes(100, 0xaa));
    // Held until the end, so that closing it drops nothing still on its way.
    const auto held = std::make_shared<std::optional<quic::Connection>>();
    std::vector<Bytes> frames;
    for (const auto& c : cases)
        frames.push_back(c.bytes);
    const auto reply = cluster.loop().block_on(play(
        hostile, target.endpoint.address(), {before, std::move(frames), after, max_body}, held));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->topic, topic);
    const auto* answer = std::get_if<wire::NeighborReply>(&reply->message);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->accepted);

    EXPECT_TRUE(target.collector->wait(
        [&](Collector& c) {
            return std::ranges::any_of(c.received_,
                                       [&](const auto& r) { return *r.content == *after; });
        },
        Cluster::patience));
    target.collector->locked([&](Collector& c) {
        EXPECT_FALSE(c.neighbors_.contains(target.id()));
        for (const auto& r : c.received_)
            EXPECT_NE(*r.content, *before);
        return 0;
    });
    // The overlay goes on.
    ASSERT_TRUE(cluster.broadcast(5, Bytes(200, 0x55)));
    for (std::size_t i = 0; i < cluster.size(); ++i) {
        if (i == 5)
            continue;
        EXPECT_TRUE(cluster.node(i).collector->wait(
            [&](Collector& c) {
                return std::ranges::any_of(
                    c.received_, [&](const auto& r) { return *r.content == Bytes(200, 0x55); });
            },
            Cluster::patience))
            << "node " << i;
    }
}

} // namespace
} // namespace platform::overlay
