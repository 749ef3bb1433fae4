/*
 * Runs topic log sync sessions over in-memory pipes and checks what they report. The first group
 * pairs two real sessions, each with its own store, and covers the initial sync, full pipes and
 * live mode. The second puts one real session against a peer scripted message by message, which
 * gives the test control over what arrives and when. A session hands what it receives to the
 * peer's event channel; a test collects that with `take_events` after the session has ended,
 * because collecting closes the channel, and ingests it where the stores are to be compared.
 */
#include "corvane/stream/ingest/ingest.hpp"
#include "corvane/sync/protocols/topic_log_sync.hpp"
#include "platform/runtime/time.hpp"
#include "support/operations.hpp"
#include "sync_peers.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <map>

namespace corvane::sync {
namespace {

using platform::runtime::ActorSpawner;
using platform::runtime::QueueReceiver;
using platform::runtime::QueueSender;
using test_support::LogWriter;
using Outcome = platform::Result<void, TopicLogSyncError>;

const core::Topic topic(platform::ByteArray<32>{0x51});

LogWriter author(std::uint8_t seed) {
    return LogWriter(core::SigningKey::from_seed({seed}), topic);
}

// The writer keeps its place in the log, so a second call goes on where the first stopped; only
// the texts start again at "cell 0".
std::vector<core::Operation> next_operations(LogWriter& log, std::size_t count) {
    std::vector<core::Operation> operations;
    for (std::size_t i = 0; i < count; ++i)
        operations.push_back(log.next("cell " + std::to_string(i)));
    return operations;
}

/// Every stored operation of the topic, by author, in sequence order.
std::map<core::VerifyingKey, std::vector<core::Hash>> stored(Peer& peer, ActorSpawner& loop) {
    using Stored = std::map<core::VerifyingKey, std::vector<core::Hash>>;
    return *loop.block_on(peer.store.on_pool([](store::StoreConnection& connection) {
        store::StoreResult<Stored> all;
        for (const auto& [key, log_ids] : *connection.get_topic_logs(topic)) {
            for (const auto& log_id : log_ids) {
                // No bound on either end, so the whole log is read. An author gets a map entry
                // only through an operation found here, so a log without operations leaves no
                // empty entry that would make two equal stores compare unequal.
                for (const auto& operation :
                     *connection.get_log_range(key, log_id, std::nullopt, std::nullopt))
                    (*all)[key].push_back(operation.hash);
            }
        }
        return all;
    }));
}

/// Ingests what `from`'s session reported received into `into`'s store, as a node does.
void ingest_received(const std::vector<SyncEvent>& events, Peer& into, ActorSpawner& loop) {
    std::vector<stream::IngestItem> items;
    for (auto& operation : received_operations(events)) {
        const auto log_id = operation.header.extensions.log_id;
        items.push_back({std::move(operation), log_id, topic, false});
    }
    for (const auto& result : loop.block_on(stream::ingest_operations(into.store, items)))
        ASSERT_TRUE(result) << result.error().message();
}

class TopicLogSyncTest : public testing::Test {
protected:
    // Dereferences `events`, so it must be called before `take_events`, which empties it.
    static TopicLogSyncConfig session(Peer& peer,
                                      std::optional<QueueReceiver<LiveItem>> live = {}) {
        return {std::move(live), peer.store, *peer.events, peer.verifiers, topic};
    }

    /// Runs both peers' sessions, without live mode, to their ends over pipes of `capacity`
    /// bytes.
    std::pair<Outcome, Outcome> run_both(Peer& a, Peer& b, std::size_t capacity = 4096) {
        auto [a_end, b_end] = make_stream(capacity);
        // Far longer than any of these syncs takes, so that two sides stuck waiting for each
        // other fail the test instead of hanging it.
        auto both_done = loop.block_on(platform::runtime::with_timeout(
            both(TopicLogSync::run(session(a), a_end->writer, a_end->reader),
                 TopicLogSync::run(session(b), b_end->writer, b_end->reader)),
            std::chrono::seconds(60)));
        if (!both_done) {
            // ADD_FAILURE does not leave the function, so a pair has to be returned. Two errors
            // make the caller's own ASSERT_TRUE stop the test.
            ADD_FAILURE() << "the two sides waited for each other";
            return {std::unexpected(topic_log_sync_error::UnexpectedStreamClosure{}),
                    std::unexpected(topic_log_sync_error::UnexpectedStreamClosure{})};
        }
        auto [a_done, b_done] = *std::move(both_done);
        return {a_done, b_done};
    }

    ActorSpawner loop;
};

TEST_F(TopicLogSyncTest, StoresConvergeWhateverEachHolds) {
    struct Case {
        const char* name;
        std::size_t shared;  // operations of author 1 that both hold
        std::size_t a_ahead; // further operations of author 1 only A holds
        std::size_t a_own;   // operations of author 2, only on A
        std::size_t b_own;   // operations of author 3, only on B
    };
    // In "overlapping", A holds ten operations of author 1 and B the first five of them. B must
    // receive 5 + 0 = 5 and A must receive the 2 of author 3; nothing that both hold may travel
    // again.
    const Case cases[] = {
        {"disjoint", 0, 0, 4, 3},
        {"overlapping", 5, 5, 0, 2},
        {"identical", 6, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer a;
        Peer b;
        auto first = author(1), second = author(2), third = author(3);
        const auto shared = next_operations(first, c.shared);
        a.store_operations(shared, topic, loop);
        b.store_operations(shared, topic, loop);
        a.store_operations(next_operations(first, c.a_ahead), topic, loop);
        a.store_operations(next_operations(second, c.a_own), topic, loop);
        b.store_operations(next_operations(third, c.b_own), topic, loop);

        auto [a_done, b_done] = run_both(a, b);
        ASSERT_TRUE(a_done) << a_done.error().message();
        ASSERT_TRUE(b_done) << b_done.error().message();
        const auto a_events = a.take_events(loop);
        const auto b_events = b.take_events(loop);
        EXPECT_EQ(received_operations(b_events).size(), c.a_ahead + c.a_own);
        EXPECT_EQ(received_operations(a_events).size(), c.b_own);
        // Receiving is reported as events; it is this ingest that brings the two stores level
        // before they are compared.
        ingest_received(a_events, a, loop);
        ingest_received(b_events, b, loop);
        EXPECT_EQ(stored(a, loop), stored(b, loop));

        const auto& finished = std::get<sync_event::SyncFinished>(b_events.back()).counters;
        EXPECT_EQ(finished.received_operations, c.a_ahead + c.a_own);
        EXPECT_EQ(finished.incoming_operations, c.a_ahead + c.a_own);
        EXPECT_EQ(finished.sent_operations, c.b_own);
        // Ties the two sides together: the bytes A counted as sent are those B counted as
        // received.
        EXPECT_EQ(std::get<sync_event::SyncFinished>(a_events.back()).counters.sent_bytes,
                  finished.received_bytes);
    }
}

TEST_F(TopicLogSyncTest, EmptyTopicWithoutLiveModeReportsItsPhasesWithZeroCounters) {
    Peer a, b;
    auto [a_done, b_done] = run_both(a, b);
    ASSERT_TRUE(a_done && b_done);
    const SyncCounters zero;
    EXPECT_EQ(a.take_events(loop), (std::vector<SyncEvent>{sync_event::InitialSyncStarted{zero},
                                                           sync_event::InitialSyncFinished{zero},
                                                           sync_event::SyncFinished{zero}}));
}

TEST_F(TopicLogSyncTest, PeersThatBothSendMuchAtOnceBothFinish) {
    Peer a, b;
    // Each has far more to send than the pipes hold: a side that wrote without reading would
    // wait for a peer that waits for it. The logs are longer than one batch from the store.
    auto first = author(1), second = author(2);
    // Two full batches and 7 more against one full batch and 1 more, so each side needs more than
    // one batch and one side has more to send than the other.
    const auto a_log = next_operations(first, 2 * LogSync::send_batch + 7);
    const auto b_log = next_operations(second, LogSync::send_batch + 1);
    a.store_operations(a_log, topic, loop);
    b.store_operations(b_log, topic, loop);
    auto [a_done, b_done] = run_both(a, b, 512);
    ASSERT_TRUE(a_done && b_done);
    auto hashes = [](const std::vector<core::Operation>& operations) {
        std::vector<core::Hash> out;
        for (const auto& operation : operations)
            out.push_back(operation.hash);
        return out;
    };
    // Comparing hash lists, not counts, also catches an operation that is lost, repeated or out of
    // order between batches.
    EXPECT_EQ(hashes(received_operations(b.take_events(loop))), hashes(a_log));
    EXPECT_EQ(hashes(received_operations(a.take_events(loop))), hashes(b_log));
}

/// A session with a live channel whose items the test puts in.
struct LiveFeed {
    LiveFeed() {
        auto [s, r] = platform::runtime::make_bounded_queue<LiveItem>(16);
        sender.emplace(std::move(s));
        receiver.emplace(std::move(r));
    }
    // Optional so that a test can drop the sender, which ends the channel, or move either half
    // away.
    std::optional<QueueSender<LiveItem>> sender;
    std::optional<QueueReceiver<LiveItem>> receiver;
};

TEST_F(TopicLogSyncTest, LiveOperationsGoBothWaysUntilEitherSideCloses) {
    for (const bool a_closes : {true, false}) {
        SCOPED_TRACE(a_closes ? "A closes" : "B closes");
        Peer a;
        Peer b;
        LiveFeed a_live, b_live;
        auto first = author(1), second = author(2);
        const auto from_a = first.next("a");
        const auto from_b = second.next("b");
        ASSERT_TRUE(a_live.sender->try_send(live_item::Operation{from_a}));
        ASSERT_TRUE(b_live.sender->try_send(live_item::Operation{from_b}));
        // The same operation again is not sent twice; an ended live channel ends nothing.
        ASSERT_TRUE(a_live.sender->try_send(live_item::Operation{from_a}));
        auto& closer = a_closes ? a_live : b_live;
        auto& other = a_closes ? b_live : a_live;
        // Dropping this sender does not take back what is already queued: the closer still waits
        // for this side's operation.
        other.sender.reset();
        // The closer closes only once it has the peer's operation, so both have arrived.
        auto closing = [](std::optional<platform::runtime::BroadcastReceiver<SyncEvent>> events,
                          QueueSender<LiveItem> live) -> platform::runtime::Task<bool> {
            // Passes over the events for the phases of the sync and acts on the first received
            // operation. Should the events end before that, false makes the test fail.
            for (;;) {
                auto event = co_await events->receive();
                if (!event)
                    co_return false;
                if (std::holds_alternative<sync_event::OperationReceived>(*event))
                    co_return (co_await live.send(live_item::Close{})).has_value();
            }
        };
        auto& closer_peer = a_closes ? a : b;
        // A receiver of its own, subscribed before the sessions run: it sees the events from the
        // start and takes none away from `event_log`, which `take_events` reads afterwards.
        auto watched = closer_peer.events->subscribe();
        auto [a_end, b_end] = make_stream(4096);
        using namespace boost::asio::experimental::awaitable_operators;
        // Chained `&&` runs all three at once and returns one flat tuple. The watcher has to run
        // beside the sessions, since they end only after it sends `Close`.
        auto [a_done, b_done, closed] =
            loop.block_on(TopicLogSync::run(session(a, std::move(a_live.receiver)), a_end->writer,
                                            a_end->reader) &&
                          TopicLogSync::run(session(b, std::move(b_live.receiver)), b_end->writer,
                                            b_end->reader) &&
                          closing(std::move(watched), *std::move(closer.sender)));
        ASSERT_TRUE(closed);
        ASSERT_TRUE(a_done) << a_done.error().message();
        ASSERT_TRUE(b_done) << b_done.error().message();
        const auto a_events = a.take_events(loop);
        const auto b_events = b.take_events(loop);
        EXPECT_EQ(received_operations(a_events), std::vector{from_b});
        EXPECT_EQ(received_operations(b_events), std::vector{from_a});
        const auto& a_counters = std::get<sync_event::SyncFinished>(a_events.back()).counters;
        EXPECT_EQ(a_counters.live_sent_operations, 1u);
        EXPECT_EQ(a_counters.live_received_operations, 1u);
        // One operation counts as its encoded header plus the payload size that the header
        // declares; the repeat adds nothing.
        EXPECT_EQ(a_counters.live_sent_bytes,
                  from_a.header.to_bytes().size() + from_a.header.payload_size);
        // Index 2 because the start and the finish of the initial sync are reported first.
        EXPECT_TRUE(std::holds_alternative<sync_event::LiveModeStarted>(a_events[2]));
    }
}

} // namespace
} // namespace corvane::sync

namespace corvane::sync {
namespace {

namespace message = topic_log_sync_message;

/// A peer played by hand: an empty initial sync, then `live`, then (after the node's `Close`
/// when `await_close`) the end of its stream; what the node sent after the initial sync.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<std::vector<TopicLogSyncMessage>>
live_peer(StreamEnd& end, std::vector<TopicLogSyncMessage> live, bool await_close) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_await end.writer.send(message::Sync{log_sync_message::Have{}});
    // An empty `Have` and then `Done`: this peer holds nothing and offers nothing. Both go out
    // before anything is read, so the pipe must have room for them.
    co_await end.writer.send(message::Sync{log_sync_message::Done{}});
    for (int i = 0; i < 2; ++i) // the node's Have and Done
        co_await end.reader.next();
    for (const auto& sent : live)
        co_await end.writer.send(sent);
    std::vector<TopicLogSyncMessage> read;
    // Reads one message before ending the stream, so the node's `Close` comes while the peer is
    // still open. Any other message would be kept in `read` and show up in the comparison.
    if (await_close) {
        auto next = co_await end.reader.next();
        if (next && *next)
            read.push_back(**next);
    }
    // Ends this direction before reading the other to its end; draining first could leave both
    // sides waiting for each other.
    co_await end.writer.close();
    for (auto next = co_await end.reader.next(); next && *next; next = co_await end.reader.next())
        read.push_back(**next);
    co_return read;
}

class LiveModeTest : public testing::Test {
protected:
    // Moves the feed's receiver away, so it can run once per test. `feed.sender` stays open, so
    // the live channel does not end by itself.
    std::pair<Outcome, std::vector<TopicLogSyncMessage>> run(std::vector<TopicLogSyncMessage> live,
                                                             bool await_close = false) {
        auto [node_end, peer_end] = make_stream(1 << 16);
        auto [done, read] =
            loop.block_on(both(TopicLogSync::run({std::move(feed.receiver), node.store,
                                                  *node.events, node.verifiers, topic},
                                                 node_end->writer, node_end->reader),
                               live_peer(*peer_end, std::move(live), await_close)));
        return {std::move(done), std::move(read)};
    }

    ActorSpawner loop;
    Peer node;
    LiveFeed feed;
    LogWriter peer_author = author(4);
};

TEST_F(LiveModeTest, NothingIsSentAfterTheNodesOwnClose) {
    const auto late = author(5).next("late");
    // `Close` is queued ahead of the operation, so the operation is already waiting when the node
    // closes and must stay unsent.
    ASSERT_TRUE(feed.sender->try_send(live_item::Close{}));
    ASSERT_TRUE(feed.sender->try_send(live_item::Operation{late}));
    // With `await_close` the peer keeps the stream open until it has read a message, so the
    // operation is not held back merely by an ended stream.
    auto [done, read] = run({}, true);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(read, std::vector<TopicLogSyncMessage>{message::Close{}});
    const auto events = node.take_events(loop);
    EXPECT_EQ(std::get<sync_event::SyncFinished>(events.back()).counters.live_sent_operations, 0u);
}

TEST_F(LiveModeTest, DeclaredPayloadSizesAddWithoutWrapping) {
    const auto max = std::numeric_limits<std::uint64_t>::max();
    auto huge = [&](std::uint64_t timestamp) {
        auto header = peer_author.next().header;
        header.timestamp = timestamp;
        header.payload_size = max - 1; // declared, with no body to hold it to
        header.payload_hash = core::Hash::digest(platform::as_bytes("elsewhere"));
        // Signed again because the fields above were changed after `next()` had signed; the old
        // signature would be refused, as the forged case below shows.
        return peer_author.sign(header);
    };
    const auto first = huge(1), second = huge(2);
    auto [done, read] = run({message::Live{first.header, std::nullopt},
                             message::Live{second.header, std::nullopt}, message::Close{}});
    ASSERT_TRUE(done) << done.error().message();
    const auto events = node.take_events(loop);
    EXPECT_EQ(received_operations(events), (std::vector{first, second}));
    const auto& counters = std::get<sync_event::SyncFinished>(events.back()).counters;
    // Each header declares max - 1 bytes. Two such sizes alone would wrap to max - 3, so the exact
    // maximum shows that the sum stopped there.
    EXPECT_EQ(counters.live_received_bytes, max);
    EXPECT_EQ(counters.live_received_operations, 2u);
}

TEST_F(LiveModeTest, WrongOrForgedMessagesEndLiveModeWithAFailure) {
    auto forged = peer_author.next("cell").header;
    forged.timestamp += 1; // no longer what was signed
    // `Sync` belongs to the initial phase, which is over when it arrives. The forged header still
    // comes with the body it was made for, so the changed timestamp is the sole reason to refuse
    // it.
    const struct {
        const char* name;
        TopicLogSyncMessage message;
        std::string text;
    } cases[] = {
        {"sync", message::Sync{log_sync_message::Done{}}, "unexpected protocol message: sync"},
        {"forged", message::Live{forged, platform::Bytes{'c', 'e', 'l', 'l'}},
         "live mode received invalid operation: signature does not match claimed public key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case: the receiver is moved into one session, and `take_events`
        // closes the event channel for good.
        Peer peer;
        LiveFeed live;
        auto [node_end, peer_end] = make_stream(1 << 16);
        auto [done, read] =
            loop.block_on(both(TopicLogSync::run({std::move(live.receiver), peer.store,
                                                  *peer.events, peer.verifiers, topic},
                                                 node_end->writer, node_end->reader),
                               live_peer(*peer_end, {c.message}, false)));
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), c.text);
        const auto events = peer.take_events(loop);
        EXPECT_TRUE(received_operations(events).empty());
        // The failure is told twice with the same text: as the session's result and as its last
        // event.
        EXPECT_EQ(events.back(), SyncEvent{sync_event::SyncFailed{c.text}});
    }
}

} // namespace
} // namespace corvane::sync
