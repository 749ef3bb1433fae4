#include "corvane/net/sync/sync_poller.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;

constexpr auto patience = std::chrono::seconds(10);
const core::Topic topic({0x42});

/// Spawns the poller as its child and hands the test what supervision tells of it.
class Parent {
public:
    struct Spawn {
        std::shared_ptr<std::optional<SyncPollerArgs>> args;
        rt::Reply<rt::ActorRef<SyncPoller>> reply;
    };
    using Message = std::variant<Spawn>;

    Parent(rt::Loop* loop, rt::QueueSender<rt::SupervisionEvent> events)
        : loop_(loop), events_(std::move(events)) {}

    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    rt::Task<rt::ActorResult> handle(Spawn request, rt::ActorContext<Parent>& context) {
        auto poller =
            co_await rt::spawn<SyncPoller>(*loop_, context.as_parent(), *std::move(*request.args));
        if (poller)
            (void)std::move(request.reply).send(*poller);
        co_return rt::ActorResult{};
    }
    rt::Task<rt::ActorResult> on_supervision(
        rt::SupervisionEvent event,
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
        rt::ActorContext<Parent>&) {
        if (!std::holds_alternative<rt::ChildStarted>(event))
            (void)events_.try_send(std::move(event));
        co_return rt::ActorResult{};
    }

private:
    rt::Loop* loop_;
    rt::QueueSender<rt::SupervisionEvent> events_;
};

class SyncPollerTest : public testing::Test {
protected:
    SyncPollerTest() {
        auto [notices, received] = rt::make_bounded_queue<sync::SessionRegistration>(4);
        auto [session_events, session_receiver] = rt::make_broadcast<sync::SyncEvent>(16);
        auto [live, live_receiver] = rt::make_bounded_queue<sync::LiveItem>(4);
        EXPECT_TRUE(
            notices.try_send({{0, topic}, std::move(session_receiver), std::move(live), [] {}}));
        registrations.emplace(std::move(notices));
        session.emplace(std::move(session_events));
        auto [supervision, ends_receiver] = rt::make_unbounded_queue<rt::SupervisionEvent>();
        ends.emplace(std::move(ends_receiver));
        parent.emplace(*loop.block_on(
            rt::spawn<Parent>(loop, rt::Parent::none(), &loop, std::move(supervision))));
        auto args = std::make_shared<std::optional<SyncPollerArgs>>(
            SyncPollerArgs{sync::SyncEventStream(std::move(received), 1024), topic_events.first});
        poller.emplace(*loop.block_on(parent->call(Parent::Spawn{std::move(args), {}})));
    }

    std::optional<sync::SyncEvent> delivered() {
        auto event = loop.block_on(rt::with_timeout(topic_events.second.receive(), patience));
        return event && *event ? std::optional(**event) : std::nullopt;
    }

    rt::ActorSpawner loop;
    std::pair<sync::SyncEventSender, rt::BroadcastReceiver<sync::SyncEvent>> topic_events =
        rt::make_broadcast<sync::SyncEvent>(16);
    std::optional<rt::QueueSender<sync::SessionRegistration>> registrations;
    std::optional<sync::SyncEventSender> session;
    std::optional<rt::QueueReceiver<rt::SupervisionEvent>> ends;
    std::optional<rt::ActorRef<Parent>> parent;
    std::optional<rt::ActorRef<SyncPoller>> poller;
};

TEST_F(SyncPollerTest, PassesTheEventsOnInOrderUntilTheStreamEnds) {
    const std::vector<sync::SyncEvent> events{sync::sync_event::InitialSyncStarted{},
                                              sync::sync_event::InitialSyncFinished{},
                                              sync::sync_event::LiveModeStarted{}};
    for (const auto& event : events)
        ASSERT_TRUE(session->send(event));
    for (const auto& event : events)
        EXPECT_EQ(delivered(), event);

    registrations.reset(); // the stream ends: the poller stays, with nothing to do
    EXPECT_FALSE(loop.block_on(rt::with_timeout(ends->receive(), std::chrono::milliseconds(200))));
    EXPECT_TRUE(poller->takes_messages());
}

TEST_F(SyncPollerTest, FailsOnceNobodyReadsTheTopicsEvents) {
    {
        auto only_reader = std::move(topic_events.second); // and it goes
    }
    ASSERT_TRUE(session->send(sync::sync_event::LiveModeStarted{}));
    auto end = loop.block_on(rt::with_timeout(ends->receive(), patience));
    ASSERT_TRUE(end && *end);
    const auto* failed = std::get_if<rt::ChildFailed>(&**end);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error.message(), "channel closed");
}

} // namespace
} // namespace corvane::net
