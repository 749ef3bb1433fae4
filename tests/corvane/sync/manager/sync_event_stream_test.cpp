/*
 * Tests the two layers that bring the events of many sync sessions together. The router only
 * decides: it takes an event and returns the routes it should go by. The stream acts on such
 * decisions: it listens to registered sessions, puts live operations into the other sessions'
 * channels, yields items to its reader and stops sessions that fall behind. FakeSession holds the
 * far ends of the channels, so a test can send events as the session would and see what reaches
 * it.
 */
#include "corvane/sync/manager/sync_event_router.hpp"
#include "corvane/sync/manager/sync_event_stream.hpp"
#include "support/operations.hpp"
#include "support/step_loop.hpp"

#include <gtest/gtest.h>

namespace corvane::sync {
namespace {

using platform::runtime::BroadcastSender;
using platform::runtime::EventLoop;
using platform::runtime::QueueReceiver;
using platform::runtime::QueueSender;
using test_support::run_until_idle;
using test_support::Spawned;

const core::Topic topic(platform::ByteArray<32>{0x61});
const core::VerifyingKey peer = core::SigningKey::from_seed({0x70}).verifying_key();
// Both sessions have the same topic and peer, so the id alone tells them apart.
const SyncSessionId first{1, topic, peer};
const SyncSessionId second{2, topic, peer};

// Each n gives a different author and so a different operation, while the same n gives the same
// one again, which the tests for duplicates rely on. It has to fit in a byte.
core::Operation operation(int n) {
    test_support::LogWriter log(core::SigningKey::from_seed({static_cast<platform::Byte>(n)}),
                                topic);
    return log.next("cell");
}

// Takes the log id from the operation's own header and dereferences the check at once, so it needs
// a correctly signed operation.
SyncEvent received(const core::Operation& operation) {
    return sync_event::OperationReceived{
        {}, *core::VerifiedOperation::check(operation, operation.header.extensions.log_id)};
}

/// What polling the stream gave: nothing ready, its end, or an item.
using Polled = std::optional<std::optional<SyncStreamItem>>;
// Wraps the item twice: the outer layer says that something was ready, the inner one that it was
// not the end.
Polled item(const SyncSessionId& session, SyncEvent event) {
    return std::optional{SyncStreamItem{session, std::move(event)}};
}

// Operations a session receives are forwarded to others only after it has reported this event.
const SyncEvent live_started = sync_event::LiveModeStarted{};

TEST(SyncEventRouterTest, ForwardsLiveOperationsToTheOtherSessionsAndRoutesEachOnce) {
    SyncEventRouter router(1024);
    router.joined(first);
    router.joined(second);
    router.joined({3, core::Topic({0x62}), peer}); // another topic's session gets nothing
    ASSERT_EQ(router.event(first, live_started).size(), 1u);
    const auto o = operation(1);
    // The forward comes before the delivery. The second session gets the operation although it has
    // not reported live mode itself: what counts is the state of the session it came from.
    auto routes = router.event(first, received(o));
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(std::get<route::Forward>(routes[0]).to, second);
    EXPECT_EQ(std::get<route::Forward>(routes[0]).operation, o);
    EXPECT_EQ(std::get<route::Deliver>(routes[1]).item, (SyncStreamItem{first, received(o)}));

    // The same from the other peer: the first was given it already, so it would only go round.
    EXPECT_TRUE(router.event(second, received(o)).empty());

    // Events that carry no operation go to the reader alone.
    const SyncEvent finished = sync_event::SyncFinished{};
    routes = router.event(second, finished);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(std::get<route::Deliver>(routes[0]).item, (SyncStreamItem{second, finished}));
}

TEST(SyncEventRouterTest, OperationsOfAnInitialSyncAreDeliveredButNotForwarded) {
    SyncEventRouter router(1024);
    router.joined(first);
    router.joined(second);
    const auto o = operation(1);
    // Neither session has reported live mode, so the single route is the delivery.
    auto routes = router.event(first, received(o));
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(std::get<route::Deliver>(routes[0]).item, (SyncStreamItem{first, received(o)}));
}

TEST(SyncEventRouterTest, ForgetsTheOldestOperationPastItsCapacity) {
    // With room for 2, the third operation pushes out the first. The first then counts as new,
    // while the third is still remembered and gives no route.
    SyncEventRouter router(2);
    router.joined(first);
    for (int n : {1, 2, 3})
        ASSERT_EQ(router.event(first, received(operation(n))).size(), 1u);
    EXPECT_EQ(router.event(first, received(operation(1))).size(), 1u) << "delivered again";
    EXPECT_TRUE(router.event(first, received(operation(3))).empty());
}

/// A session as the sync manager registers it, with its channels at hand.
struct FakeSession {
    // The stop callback captures this, so the object must stay where it was built. The tests keep
    // it as a local and move only the registration out of it.
    FakeSession(SyncSessionId id, std::size_t live_capacity, std::size_t event_capacity = 16) {
        auto [events_sender, events_receiver] =
            platform::runtime::make_broadcast<SyncEvent>(event_capacity);
        auto [live_sender, live_receiver] =
            platform::runtime::make_bounded_queue<LiveItem>(live_capacity);
        events.emplace(std::move(events_sender));
        live.emplace(std::move(live_receiver));
        registration.emplace(SessionRegistration{id, std::move(events_receiver),
                                                 std::move(live_sender), [this] { ++stops; }});
    }
    // Optional because the constructor's body fills them, and so that a test can drop one end to
    // play a closed channel.
    std::optional<BroadcastSender<SyncEvent>> events;
    std::optional<QueueReceiver<LiveItem>> live;
    std::optional<SessionRegistration> registration;
    int stops = 0;
};

class SyncEventStreamTest : public testing::Test {
protected:
    SyncEventStreamTest() {
        // Registrations are sent without waiting, and a full queue would refuse them. The tests
        // join at most three sessions before they poll.
        auto [sender, receiver] = platform::runtime::make_bounded_queue<SessionRegistration>(8);
        registrations.emplace(std::move(sender));
        stream.emplace(std::move(receiver), 1024);
    }

    void join(FakeSession& session) {
        // Moves the registration out, so a session can join once.
        ASSERT_TRUE(registrations->try_send(*std::move(session.registration)));
    }

    /// The next item, if the stream has one without anything further happening.
    Polled next() {
        // An unfinished poll means that nothing was ready, which has to stay distinct from the end
        // of the stream.
        Spawned<std::optional<SyncStreamItem>> polled(loop, stream->next());
        run_until_idle(loop);
        if (!polled.finished())
            return std::nullopt;
        return polled.result();
    }

    EventLoop loop;
    std::optional<QueueSender<SessionRegistration>> registrations;
    std::optional<SyncEventStream> stream;
};

TEST_F(SyncEventStreamTest, ASessionWithAFullLiveChannelIsStoppedWithoutHoldingUpTheOthers) {
    FakeSession a(first, 4);
    // One place in the live channel: the first forwarded operation fills it and the second finds
    // it full.
    FakeSession b(second, 1);
    FakeSession c({3, topic, peer}, 4);
    join(a);
    join(b);
    join(c);
    // Without this the operations would count as part of an initial sync and never be forwarded to
    // b.
    ASSERT_TRUE(a.events->send(live_started));
    EXPECT_EQ(next(), item(first, live_started));
    const auto old = operation(9);
    const auto o = operation(1);
    // b's live mode has not taken what it was given yet.
    ASSERT_TRUE(a.events->send(received(old)));
    EXPECT_EQ(next(), item(first, received(old)));
    ASSERT_TRUE(a.events->send(received(o)));
    EXPECT_EQ(next(), item(first, received(o)));
    // The failure is an item of its own, reported under b after the operation that caused it.
    EXPECT_EQ(next(),
              item(second, sync_event::SyncFailed{"session stopped: its live channel was full"}));
    EXPECT_EQ(b.stops, 1);
    EXPECT_EQ(a.stops + c.stops, 0);

    // c got both operations; what b still says is no longer passed on.
    Spawned<std::optional<LiveItem>> c_first(loop, c.live->receive());
    run_until_idle(loop);
    EXPECT_EQ(c_first.result(), std::optional<LiveItem>(live_item::Operation{old}));
    EXPECT_FALSE(b.events->send(sync_event::SyncFinished{}))
        << "the stream no longer listens to a stopped session";
}

TEST_F(SyncEventStreamTest, ASessionWhoseEventsLaggedIsStoppedAndReported) {
    // The event channel keeps 2 items. Five are sent before the stream is polled, so the oldest 3
    // are overwritten and the report names that number. Sending still succeeds, because a
    // broadcast does not wait for slow receivers.
    FakeSession a(first, 4, 2);
    join(a);
    for (int n : {1, 2, 3, 4, 5})
        ASSERT_TRUE(a.events->send(received(operation(n))));
    EXPECT_EQ(next(),
              item(first, sync_event::SyncFailed{"session stopped: 3 of its events were lost"}));
    // Stopped exactly once, since the callback counts its calls.
    EXPECT_EQ(a.stops, 1);
}

TEST_F(SyncEventStreamTest,
       AClosedLiveChannelOnlyEndsForwardingAndTheStreamEndsWithItsRegistrations) {
    FakeSession a(first, 4);
    FakeSession b(second, 4);
    join(a);
    join(b);
    b.live.reset(); // b has no live mode
    ASSERT_TRUE(a.events->send(live_started));
    EXPECT_EQ(next(), item(first, live_started));
    const auto o = operation(1);
    // The forward to b finds its channel closed. That must neither stop b nor keep the operation
    // from the reader.
    ASSERT_TRUE(a.events->send(received(o)));
    EXPECT_EQ(next(), item(first, received(o)));
    EXPECT_EQ(b.stops, 0);
    // b's own events are still listened to after its live channel has closed.
    ASSERT_TRUE(b.events->send(sync_event::SyncFailed{"remote unexpectedly closed stream"}));
    EXPECT_EQ(next(), item(second, sync_event::SyncFailed{"remote unexpectedly closed stream"}));

    registrations.reset(); // the stream ends even though both sessions are still registered
    // The outer value is present and the inner one empty: the stream has ended and is not merely
    // waiting.
    EXPECT_EQ(next(), Polled{std::optional<SyncStreamItem>{}});
}

} // namespace
} // namespace corvane::sync
