#include "corvane/core/signing_key.hpp"
#include "corvane/net/sync/supervising_parent.hpp"
#include "corvane/net/sync/sync_poller.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;

constexpr auto patience = std::chrono::seconds(10);
const core::Topic topic({0x42});
const core::VerifyingKey peer = core::SigningKey::from_seed({0x43}).verifying_key();

using Parent = testing::SupervisingParent<SyncPoller, SyncPollerArgs>;

class SyncPollerTest : public ::testing::Test {
protected:
    SyncPollerTest() {
        auto [notices, received] = rt::make_bounded_queue<sync::SessionRegistration>(4);
        auto [session_events, session_receiver] = rt::make_broadcast<sync::SyncEvent>(16);
        auto [live, live_receiver] = rt::make_bounded_queue<sync::LiveItem>(4);
        // Queued before the poller exists, so the session is waiting for it at the start. The id 7
        // comes back in each delivered item.
        EXPECT_TRUE(notices.try_send(
            {{7, topic, peer}, std::move(session_receiver), std::move(live), [] {}}));
        // Kept in the fixture because dropping the last sender ends the stream of registrations,
        // which a test does on purpose.
        registrations.emplace(std::move(notices));
        session.emplace(std::move(session_events));
        auto [supervision, ends_receiver] = rt::make_unbounded_queue<rt::SupervisionEvent>();
        ends.emplace(std::move(ends_receiver));
        parent.emplace(*loop.block_on(
            rt::spawn<Parent>(loop, rt::Parent::none(), &loop, std::move(supervision))));
        // Spawning through the parent links the poller to it, so that its end shows up in `ends`.
        poller.emplace(*loop.block_on(parent->call(Parent::spawn_with(
            {sync::SyncEventStream(std::move(received), 1024), topic_events.first}))));
    }

    std::optional<sync::SyncStreamItem> delivered() {
        auto event = loop.block_on(rt::with_timeout(topic_events.second.receive(), patience));
        return event && *event ? std::optional(**event) : std::nullopt;
    }

    rt::ActorSpawner loop;
    std::pair<sync::SyncStreamSender, sync::SyncStreamReceiver> topic_events =
        rt::make_broadcast<sync::SyncStreamItem>(16);
    std::optional<rt::QueueSender<sync::SessionRegistration>> registrations;
    std::optional<sync::SyncEventSender> session;
    std::optional<rt::QueueReceiver<rt::SupervisionEvent>> ends;
    std::optional<rt::ActorRef<Parent>> parent;
    std::optional<rt::ActorRef<SyncPoller>> poller;
};

TEST_F(SyncPollerTest, PassesTheEventsOnInOrderWithTheirSessionUntilTheStreamEnds) {
    const std::vector<sync::SyncEvent> events{sync::sync_event::InitialSyncStarted{},
                                              sync::sync_event::InitialSyncFinished{},
                                              sync::sync_event::LiveModeStarted{}};
    // All three are sent before any is read; the channel's 16 places hold them.
    for (const auto& event : events)
        ASSERT_TRUE(session->send(event));
    for (const auto& event : events)
        EXPECT_EQ(delivered(), (sync::SyncStreamItem{{7, topic, peer}, event}));

    registrations.reset(); // the stream ends: the poller stays, with nothing to do
    // False here means that the time ran out with no end reported. The wait is spent in full
    // whenever the test passes, hence the short limit.
    EXPECT_FALSE(loop.block_on(rt::with_timeout(ends->receive(), std::chrono::milliseconds(200))));
    EXPECT_TRUE(poller->takes_messages());
}

TEST_F(SyncPollerTest, FailsOnceNobodyReadsTheTopicsEvents) {
    {
        // The receiver moves into this block and is destroyed at its closing brace, leaving the
        // topic's channel without a reader.
        auto only_reader = std::move(topic_events.second); // and it goes
    }
    // The poller needs something to pass on before it can run into the closed channel.
    ASSERT_TRUE(session->send(sync::sync_event::LiveModeStarted{}));
    auto end = loop.block_on(rt::with_timeout(ends->receive(), patience));
    ASSERT_TRUE(end && *end);
    const auto* failed = std::get_if<rt::ChildFailed>(&**end);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error.message(), "channel closed");
}

} // namespace
} // namespace corvane::net
