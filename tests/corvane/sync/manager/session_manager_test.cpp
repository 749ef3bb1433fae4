/*
 * Checks how the session manager starts sessions, hands out their live channels, announces them to
 * event streams and lets them go, and how its map keeps session ids, topics and values in step.
 * The fixture runs its loop by hand until nothing more can happen, so a call that would wait shows
 * up as unfinished and does not hang the test. The configuration returned by start holds the
 * session's own channel ends, with which a test plays the session.
 */
#include "corvane/sync/manager/session_manager.hpp"
#include "corvane/sync/manager/topic_session_map.hpp"
#include "support/step_loop.hpp"

#include <gtest/gtest.h>

namespace corvane::sync {
namespace {

using platform::runtime::EventLoop;
using test_support::run_until_idle;
using test_support::Spawned;

const core::Topic topic({0x61});
const core::VerifyingKey peer = core::SigningKey::from_seed({5}).verifying_key();

TEST(TopicSessionMapTest, KeepsIdsTopicsAndValuesTogether) {
    TopicSessionMap<int> map;
    const core::Topic other({0x62});
    map.insert(1, topic, 10);
    map.insert(2, topic, 20);
    map.insert(3, other, 30);
    map.insert(3, topic, 31); // moved to the first topic
    EXPECT_EQ(map.ids(topic), (std::set<std::uint64_t>{1, 2, 3}));
    EXPECT_TRUE(map.ids(other).empty());
    // Lookups return a pointer, null for an unknown id, so an id without a session is no error.
    EXPECT_EQ(*map.value(3), 31);
    map.remove(2);
    map.remove(7); // unknown: nothing
    EXPECT_EQ(map.ids(topic), (std::set<std::uint64_t>{1, 3}));
    EXPECT_EQ(map.value(2), nullptr);
    EXPECT_EQ(map.topic(2), nullptr);
    // Inserting 3 a second time replaced its entry: three ids, less the removed one.
    EXPECT_EQ(map.size(), 2u);
}

class SessionManagerTest : public testing::Test {
protected:
    TopicLogSyncConfig start(std::uint64_t session_id, bool live_mode) {
        Spawned<TopicLogSyncConfig> started(
            loop, manager.start_session(session_id, peer, topic, live_mode, [] {}));
        run_until_idle(loop);
        EXPECT_TRUE(started.finished()) << "start_session waited";
        // Moved out, since the configuration owns the session's ends of its channels.
        return std::move(started.result());
    }

    // Gives nullopt both when nothing is ready and when the stream has ended, so a test cannot
    // tell the two apart here.
    std::optional<SyncStreamItem> next(SyncEventStream& stream) {
        Spawned<std::optional<SyncStreamItem>> polled(loop, stream.next());
        run_until_idle(loop);
        return polled.finished() ? polled.result() : std::nullopt;
    }

    EventLoop loop;
    SessionManager manager{*store::SqliteStore::open({}),
                           std::make_shared<platform::runtime::WorkerPool>(1)};
};

TEST_F(SessionManagerTest, LiveModeDecidesWhetherTheSessionTakesLiveItems) {
    auto live = start(0, true);
    ASSERT_TRUE(live.live.has_value());
    EXPECT_EQ(live.topic, topic);
    // Sent through the manager's handle and received through the session's configuration: two ends
    // of one channel.
    EXPECT_TRUE(manager.session_handle(0)->try_send(live_item::Close{}));
    EXPECT_EQ(live.live->try_receive(), std::optional<LiveItem>(live_item::Close{}));

    const auto initial_only = start(1, false);
    EXPECT_FALSE(initial_only.live.has_value());
    auto handle = manager.session_handle(1);
    ASSERT_TRUE(handle.has_value());
    // A session without live mode still has a handle, but the handle refuses items. An id that was
    // never started has no handle.
    EXPECT_FALSE(handle->try_send(live_item::Close{}));
    EXPECT_FALSE(manager.session_handle(2).has_value());
}

TEST_F(SessionManagerTest, AStreamMadeLaterHearsTheSessionsAlreadyRunningNamedWithTheirPeer) {
    auto config = start(0, true);
    auto stream = manager.event_stream();
    const SyncEvent started = sync_event::InitialSyncStarted{};
    ASSERT_TRUE(config.events.send(started));
    EXPECT_EQ(next(stream), (SyncStreamItem{{0, topic, peer}, started}));
}

TEST_F(SessionManagerTest, AGoneStreamHoldsNoSessionUp) {
    {
        // The stream is destroyed at the end of this block, before the second session starts.
        auto stream = manager.event_stream();
        start(0, true);
    }
    auto config = start(1, true); // its notice finds the stream's queue closed
    EXPECT_TRUE(config.live.has_value());
}

TEST_F(SessionManagerTest, AnEndedSessionIsLetGo) {
    auto stream = manager.event_stream();
    auto config = start(0, true);
    ASSERT_EQ(next(stream), std::nullopt); // the stream takes the session in
    EXPECT_EQ(config.events.receiver_count(), 2u) << "the manager's and the stream's";
    manager.end_session(0);
    EXPECT_FALSE(manager.session_handle(0).has_value());
    // The stream keeps its receiver after the manager lets go, so it can still read what the
    // session sends last.
    EXPECT_EQ(config.events.receiver_count(), 1u) << "the stream's alone";
}

} // namespace
} // namespace corvane::sync
