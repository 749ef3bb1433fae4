/*
 * Checks how the bounded queue, oneshot, broadcast and watch channels wait, close, keep order and
 * hand back values they cannot deliver. A test parks coroutines on the fixture's loop with
 * `start`, steps that loop with `run_ready`, and uses `run` to drive a single operation to its
 * result. Checks made between two steps show who is still waiting. Extra loops are brought in
 * where a wake has to come from elsewhere.
 */
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/broadcast.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/watch.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::runtime {
namespace {

class ChannelTest : public ::testing::Test {
protected:
    // Blocks until the task completes, so what the task waits for must already have happened or be
    // within reach of work on this loop; otherwise the test hangs.
    template <typename T> T run(Task<T> task) { return loop.block_on(std::move(task)); }
    TaskHandle start(Task<void> task) {
        return TaskHandle::spawn(loop.executor(), std::move(task));
    }

    // Outlives the handles and channel ends in a test body, since those locals go before the
    // fixture does.
    EventLoop loop;
};

TEST_F(ChannelTest, BoundedQueueSendWaitsWhileFull) {
    auto [sender, receiver] = make_bounded_queue<int>(2);
    // The coroutine takes its state as parameters, not captures: the lambda object is a temporary
    // that is gone after the statement, while the parameters live in the coroutine frame.
    int sent = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): run to its end
    auto producer = start([](QueueSender<int> to, int& count) -> Task<void> {
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(co_await to.send(i));
            // Counts completed sends. With room for two, 1 and 2 go through and the third send
            // waits, so the count stops at 2.
            ++count;
        }
    }(sender, sent));
    loop.run_ready();
    EXPECT_EQ(sent, 2);
    // Taking 1 frees one slot, which the next step gives to the waiting send of 3.
    EXPECT_EQ(run(receiver.receive()), 1);
    loop.run_ready();
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(run(receiver.receive()), 2);
    EXPECT_EQ(run(receiver.receive()), 3);
}

TEST_F(ChannelTest, BoundedQueueDrainsAfterCloseAndHandsLateValuesBack) {
    auto [sender, receiver] = make_bounded_queue<std::string>(2);
    ASSERT_TRUE(run(sender.send("a")));
    ASSERT_TRUE(run(sender.send("b")));
    // Empty while the send is still waiting, which keeps that state apart from a send that ended
    // with an error.
    std::optional<Result<void, std::string>> blocked;
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): run to its end
    auto waiting = start([](QueueSender<std::string> to, auto& out) -> Task<void> {
        out.emplace(co_await to.send("c"));
    }(sender, blocked));
    loop.run_ready();
    EXPECT_FALSE(blocked); // the queue is full

    // Closing makes no room, yet it ends the waiting send and returns "c" through the error. The
    // values already queued, "a" and "b", stay readable before the end is reported.
    receiver.close();
    loop.run_ready();
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->error(), "c");
    EXPECT_EQ(run(sender.send("d")).error(), "d");
    EXPECT_EQ(run(receiver.receive()), "a");
    EXPECT_EQ(run(receiver.receive()), "b");
    EXPECT_EQ(run(receiver.receive()), std::nullopt);
}

TEST_F(ChannelTest, BoundedQueueClosesWithItsLastSenderOrItsReceiver) {
    auto [sender, receiver] = make_bounded_queue<int>(4);
    {
        auto copy = sender;
        ASSERT_TRUE(run(copy.send(1)));
        // Moving into a scoped local drops this end early; the structured binding itself lives
        // until the test returns. Both live senders end with this block, so the second receive
        // below reports the end instead of waiting.
        auto gone = std::move(sender);
    }
    EXPECT_EQ(run(receiver.receive()), 1);
    EXPECT_EQ(run(receiver.receive()), std::nullopt);

    auto [second_sender, second_receiver] = make_bounded_queue<int>(4);
    {
        auto dropped = std::move(second_receiver);
    }
    EXPECT_EQ(run(second_sender.send(5)).error(), 5);
}

TEST_F(ChannelTest, ASenderCancelledAsItIsWokenPassesTheRoomOn) {
    auto [sender, receiver] = make_bounded_queue<int>(1);
    ASSERT_TRUE(run(sender.send(0)));
    // Without captures, the coroutine depends on nothing in the closure, and its own sender copy
    // keeps the queue usable for it.
    auto send = [](QueueSender<int> to, int value) -> Task<void> { (void)co_await to.send(value); };
    auto first = start(send(sender, 1));
    auto second = start(send(sender, 2));
    loop.run_ready(); // both wait for room

    // Make room from another loop, so that the wake of the first sender and its cancellation
    // reach this loop in the same step.
    EventLoop other;
    EXPECT_EQ(other.block_on(receiver.receive()), 0);
    // The room is already promised to `first` here, but it has not run since, so its cancellation
    // has to give that room to `second`.
    first.abort();
    loop.run_ready();
    EXPECT_TRUE(first.finished());
    EXPECT_TRUE(second.finished());
    // Getting 2 and not 1 shows that the cancelled send left no value behind.
    EXPECT_EQ(other.block_on(receiver.receive()), 2);
}

// A loop destroyed with coroutines parked on shared objects destroys them without resuming them.
// The objects must then neither wake into the dead loop nor lose a wake given to one of them.
TEST_F(ChannelTest, WaitersOfADestroyedLoopLeaveAndPassTheirWakesOn) {
    auto [changes, watched] = make_watch<int>(1);
    auto [sender, receiver] = make_bounded_queue<int>(1);
    ASSERT_TRUE(run(sender.send(0)));
    auto send = [](QueueSender<int> to, int value) -> Task<void> { (void)co_await to.send(value); };
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    auto watch = [](WatchReceiver<int> watching, bool& seen) -> Task<void> {
        seen = (co_await watching.changed()).has_value();
    };
    bool doomed_saw_change = false;
    bool survivor_saw_change = false;
    // Declared out here because the handle is needed after the doomed loop is gone, but filled
    // later because this sender must queue behind the doomed one.
    std::optional<TaskHandle> surviving_sender;
    {
        EventLoop doomed;
        // Detached, so no handle remains in the test and the coroutine's fate is tied to the loop
        // it runs on.
        boost::asio::co_spawn(doomed.executor(), send(sender, 1), boost::asio::detached);
        boost::asio::co_spawn(doomed.executor(), watch(watched, doomed_saw_change),
                              boost::asio::detached);
        doomed.run_ready();
        surviving_sender.emplace(start(send(sender, 2)));
        loop.run_ready(); // both senders wait for room, the doomed one first
        // Makes room from a third loop: the wake goes to the doomed sender, whose loop never
        // runs it.
        EventLoop other;
        EXPECT_EQ(other.block_on(receiver.receive()), 0);
    }
    // The doomed loop was destroyed at the end of the block, which passes its unused wake to the
    // surviving sender. This step lets that sender finish.
    loop.run_ready();
    ASSERT_TRUE(surviving_sender->finished());
    EventLoop other;
    EXPECT_EQ(other.block_on(receiver.receive()), 2);

    auto surviving_watcher = start(watch(watched, survivor_saw_change));
    loop.run_ready();
    // The doomed watcher must have left the watch by now, so this change wakes the survivor alone.
    changes.send(2);
    loop.run_ready();
    EXPECT_TRUE(survivor_saw_change);
    EXPECT_FALSE(doomed_saw_change);
}

TEST_F(ChannelTest, BoundedQueueBetweenThreadsKeepsOrder) {
    ActorSpawner producer_thread;
    // Room for 8 against 2000 values, so the producer has to wait whenever the reader falls
    // behind.
    auto [sender, receiver] = make_bounded_queue<int>(8);
    auto producer =
        TaskHandle::spawn(producer_thread.executor(), [](QueueSender<int> to) -> Task<void> {
            for (int i = 0; i < 2000; ++i)
                (void)co_await to.send(i);
        }(std::move(sender)));
    int expected = 0;
    // Ends on an empty optional, not on the value 0. That end comes because the sole sender was
    // moved into the producer and goes away with it.
    while (auto value = run(receiver.receive()))
        EXPECT_EQ(*value, expected++);
    EXPECT_EQ(expected, 2000);
}

TEST_F(ChannelTest, OneshotReportsADroppedSenderAndHandsBackAnUnwantedValue) {
    auto [sender, receiver] = make_oneshot<int>();
    {
        auto dropped = std::move(sender);
    }
    const auto received = run(receiver.receive());
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().message(), "the sender was dropped without sending");

    auto [second_sender, second_receiver] = make_oneshot<int>();
    {
        auto dropped = std::move(second_receiver);
    }
    EXPECT_FALSE(second_sender.receiver_alive());
    // Sending consumes the sender, hence the move. With the receiver gone, the 9 comes back as the
    // error.
    EXPECT_EQ(std::move(second_sender).send(9).error(), 9);
}

TEST_F(ChannelTest, BroadcastReportsLagThenGoesOnWithTheOldestKept) {
    // Sending does not wait for a slow reader. After five sends with room for two, 4 and 5 remain
    // and 1, 2 and 3 are lost, so the first receive reports 3 missed and the next ones go on from
    // 4.
    auto [sender, receiver] = make_broadcast<int>(2);
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(sender.send(i), 1u);
    const auto lag = run(receiver.receive());
    ASSERT_FALSE(lag);
    ASSERT_TRUE(lag.error().is<Lagged>());
    EXPECT_EQ(lag.error().get_if<Lagged>()->missed, 3u);
    EXPECT_EQ(run(receiver.receive()), 4);
    EXPECT_EQ(run(receiver.receive()), 5);
}

TEST_F(ChannelTest, BroadcastReceiversStartAtTheCurrentEndAndAreCounted) {
    auto [sender, first] = make_broadcast<int>(8);
    ASSERT_TRUE(sender.send(1));
    // Neither new receiver sees the 1 sent earlier, even though `first` has yet to read it:
    // `resubscribe` starts at the end rather than at the position of `first`.
    auto from_sender = sender.subscribe();
    auto from_receiver = first.resubscribe();
    EXPECT_EQ(sender.receiver_count(), 3u);
    ASSERT_EQ(sender.send(2), 3u);
    EXPECT_EQ(run(first.receive()), 1);
    EXPECT_EQ(run(from_sender.receive()), 2);
    EXPECT_EQ(run(from_receiver.receive()), 2);

    {
        auto gone = std::move(first);
    }
    {
        auto gone = std::move(from_sender);
    }
    {
        auto gone = std::move(from_receiver);
    }
    EXPECT_EQ(sender.receiver_count(), 0u);
    EXPECT_EQ(sender.send(3).error(), 3);
}

TEST_F(ChannelTest, BroadcastEndsAfterItsLastSenderOnceRead) {
    auto [sender, receiver] = make_broadcast<int>(4);
    ASSERT_TRUE(sender.send(1));
    {
        auto gone = std::move(sender);
    }
    EXPECT_EQ(run(receiver.receive()), 1);
    // The value sent before the drop is delivered first; `Closed` follows once nothing is left to
    // read.
    const auto end = run(receiver.receive());
    ASSERT_FALSE(end);
    EXPECT_TRUE(end.error().is<Closed>());
}

TEST_F(ChannelTest, WatchWakesOnChangeAndEndsWithItsSender) {
    // The initial value counts as seen, so `changed` waits until something is sent.
    auto [sender, receiver] = make_watch<int>(1);
    EXPECT_EQ(receiver.current(), 1);
    bool changed = false;
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): run to its end
    auto watcher = start([](WatchReceiver<int> watched, bool& seen) -> Task<void> {
        seen = (co_await watched.changed()).has_value();
    }(receiver, changed));
    loop.run_ready();
    EXPECT_FALSE(changed);
    sender.send(2);
    // Both sends happen before the watcher runs again. It wakes once, and `current` gives the
    // latest value, 3; the 2 is not kept.
    sender.send(3);
    loop.run_ready();
    EXPECT_TRUE(changed);
    EXPECT_EQ(receiver.current(), 3);

    // Subscribing now marks 3 as seen, so after the sender goes `changed` fails rather than
    // reporting a change. The last value stays readable.
    auto late = sender.subscribe();
    {
        auto gone = std::move(sender);
    }
    EXPECT_FALSE(run(late.changed()));
    EXPECT_EQ(late.current(), 3);
}

} // namespace
} // namespace platform::runtime
