// The sync protocols as two nodes run them: two processes in two network namespaces, one QUIC
// connection, the topic handshake on its first stream and the topic log sync on its second.

#include "corvane/stream/ingest/ingest.hpp"
#include "corvane/sync/protocols/topic_handshake.hpp"
#include "corvane/sync/protocols/topic_log_sync.hpp"
#include "platform/base/hex.hpp"
#include "platform/quic/endpoint.hpp"
#include "platform/quic/other_side.hpp"
#include "platform/quic/quic_fixture.hpp"
#include "platform/runtime/time.hpp"
#include "support/operations.hpp"
#include "support/test_namespace.hpp"
#include "sync_peers.hpp"

#include <cstdio>
#include <deque>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace corvane::sync {
namespace {

using namespace platform::quic::testing;
using platform::runtime::Task;
using test_support::inside_test_namespace;
using test_support::run_current_test_in_namespace;
using test_support::test_role;

// Compiled into both roles, so the acceptor can compare the topic named over the wire with its own
// copy.
const core::Topic topic({0x70});
const platform::quic::Alpn log_sync_protocol = alpn_of(0x51);
constexpr std::size_t log_length = 40;
constexpr auto patience = std::chrono::seconds(60);

// Port 0 lets the system pick a free port, so the acceptor has to report the one it got. The
// initiator passes no protocols here because it only dials.
platform::quic::Endpoint bind_at(const std::string& address,
                                 std::vector<platform::quic::Alpn> alpns = {}) {
    auto options = loopback_options(std::move(alpns));
    options.ipv4_bind =
        platform::addressing::SocketAddress{boost::asio::ip::make_address(address), 0};
    return bind_or_fail(std::move(options));
}

/// One side's two streams: the handshake's, then the log sync's. The streams go to `kept`: a
/// side that drops its receiving halves before the peer has finished its sending halves tells
/// the peer to stop, so each side keeps them until the connection closes.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> sync_over(platform::quic::Connection& connection, Peer& peer, bool initiator,
                     std::deque<platform::quic::BiStream>& kept) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    auto [handshake_events, unread] =
        platform::runtime::make_bounded_queue<TopicHandshakeEvent>(128);
    // Roles fix the stream order: the initiator opens and the acceptor accepts, one stream at a
    // time, so the handshake stream is the first on both sides. A QUIC peer learns of a stream
    // from the frames sent on it, so this accept waits until the initiator writes.
    auto opened = initiator ? co_await connection.open_bi() : co_await connection.accept_bi();
    if (!opened)
        co_return false;
    // Adding to the back of a deque leaves references to its elements valid. `first`, and the
    // writer and reader built on its halves, therefore survive the later addition of the second
    // stream; a vector could move them.
    auto& first = kept.emplace_back(*std::move(opened));
    TopicHandshakeWriter handshake_writer(first.send);
    TopicHandshakeReader handshake_reader(first.recv);
    if (initiator) {
        if (!co_await TopicHandshake::initiate(topic, handshake_writer, handshake_reader,
                                               handshake_events)) {
            co_return false;
        }
    } else {
        auto named =
            co_await TopicHandshake::accept(handshake_writer, handshake_reader, handshake_events);
        if (!named || *named != topic)
            co_return false;
    }
    auto reopened = initiator ? co_await connection.open_bi() : co_await connection.accept_bi();
    if (!reopened)
        co_return false;
    auto& second = kept.emplace_back(*std::move(reopened));
    TopicLogSyncWriter writer(second.send);
    TopicLogSyncReader reader(second.recv);
    // The empty first field means no live channel, so the session ends once the stored operations
    // have been exchanged.
    auto synced = co_await TopicLogSync::run(
        {std::nullopt, peer.store, *peer.events, peer.verifiers, topic}, writer, reader);
    // Reported here, with the role, because the caller receives a plain bool and the error would
    // be lost.
    EXPECT_TRUE(synced) << (initiator ? "initiator: " : "acceptor: ") << synced.error().message();
    co_return synced.has_value();
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> accept_and_sync(platform::quic::Endpoint endpoint, Peer& holder) {
    auto connection = co_await platform::runtime::with_timeout(accept_one(endpoint), patience);
    if (!connection || !*connection)
        co_return false;
    // Held in this frame, not in `sync_over`, so the streams outlive the sync and last until
    // `closed()` reports the initiator's close.
    std::deque<platform::quic::BiStream> kept;
    const bool synced = co_await sync_over(**connection, holder, false, kept);
    (void)co_await (*connection)->closed();
    co_return synced;
}

// The store is filled and the endpoint bound before the answer goes out, since the initiator dials
// once it has read it. The answer is the endpoint id in hex, a space and the port; the address is
// left out because both roles know `other_address`.
void accept_on_the_other_side() {
    platform::runtime::ActorSpawner loop;
    Peer holder;
    test_support::LogWriter log{core::SigningKey::from_seed({9}), topic};
    std::vector<core::Operation> operations;
    for (std::size_t i = 0; i < log_length; ++i)
        operations.push_back(log.next("a stroke"));
    holder.store_operations(operations, topic, loop);
    auto endpoint = bind_at(other_address, {log_sync_protocol});
    answer(fmt::format("{} {}", endpoint.id().to_hex(),
                       endpoint.address().ip_addresses.begin()->port));
    EXPECT_TRUE(loop.block_on(accept_and_sync(endpoint, holder)));
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> connect_and_sync(Peer& learner, platform::quic::Endpoint endpoint,
                            platform::addressing::EndpointAddress holder) {
    auto connection = co_await connect_one(endpoint, holder, log_sync_protocol);
    if (!connection)
        co_return false;
    std::deque<platform::quic::BiStream> kept;
    const bool synced = co_await sync_over(*connection, learner, true, kept);
    connection->close(0, "sync protocol initiate completed");
    co_return synced;
}

void initiate_from_own_side() {
    OtherSide acceptor("acceptor");
    const auto answered = acceptor.answer(patience);
    ASSERT_TRUE(answered);
    std::array<char, 128> id_hex{};
    unsigned port = 0;
    // The width 127 leaves one byte of the 128 for the terminating zero, and the result 2 means
    // that both the id and the port were read.
    ASSERT_EQ(std::sscanf(answered->c_str(), "%127s %u", id_hex.data(), &port), 2);
    const auto id =
        platform::addressing::EndpointId::from_bytes(*platform::from_hex(id_hex.data()));
    ASSERT_TRUE(id);

    platform::runtime::ActorSpawner loop;
    Peer learner;
    auto endpoint = bind_at(own_address);
    const platform::addressing::EndpointAddress holder{
        *id, {}, {{boost::asio::ip::make_address(other_address), std::uint16_t(port)}}, {}};
    EXPECT_TRUE(loop.block_on(platform::runtime::with_timeout(
                                  connect_and_sync(learner, endpoint, holder), patience))
                    .value_or(false));

    std::vector<stream::IngestItem> items;
    for (auto& event : learner.take_events(loop)) {
        if (auto* received = std::get_if<sync_event::OperationReceived>(&event)) {
            // Copied out before the move: the fields of the braced item are evaluated in order, so
            // reading it there would look into a moved-from operation.
            const auto log_id = received->operation.operation().header.extensions.log_id;
            items.push_back({std::move(received->operation), log_id, topic, false});
        }
    }
    ASSERT_EQ(items.size(), log_length);
    for (const auto& result : loop.block_on(stream::ingest_operations(learner.store, items))) {
        EXPECT_TRUE(result) << result.error().message();
    }
    // The acceptor's expectations run in its own process, so a failure there reaches this test
    // only through this check.
    EXPECT_TRUE(acceptor.succeeded(patience));
}

// One body serves three runs: outside a namespace it starts itself again inside one, there it
// plays the acceptor if that is its role, and otherwise the initiator, which brings in the
// acceptor through `OtherSide`. The early returns keep the roles apart.
TEST(SyncOverQuic, TwoProcessesSyncATopicOverOneConnection) {
    if (!inside_test_namespace())
        return run_current_test_in_namespace();
    if (test_role() == "acceptor")
        return accept_on_the_other_side();
    initiate_from_own_side();
}

} // namespace
} // namespace corvane::sync
