/*
 * Checks a watch shared by two queues, which lets one task wait for whichever becomes ready first.
 * A value or a close rings the watch, the waiter then looks at the readiness of both queues, and
 * receiving is a separate step. The tests cover what wakes a waiter, a ring that comes before the
 * wait begins, and a producer running on another executor.
 */
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/ready_watch.hpp"
#include "platform/runtime/task_handle.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace platform::runtime {
namespace {

/// Two queues that ring one watch, and a loop to wait on them.
struct TwoWatchedQueues {
    // Both receivers get the same watch before anything is sent, so no ring can be missed.
    TwoWatchedQueues() {
        first.watch_with(watch);
        second.watch_with(watch);
    }

    /// A task that waits until either queue is ready and then sets `woken`.
    TaskHandle wait_for_either() { return TaskHandle::spawn(loop.executor(), wait_on(this)); }

    // Takes a plain pointer, so the struct must stay in place until the task ends. The condition
    // asks whether a readiness is present, not whether it is true: a closed queue reports false
    // and still ends the wait.
    static Task<void> wait_on(TwoWatchedQueues* test) {
        co_await test->watch->wait_until(
            [test] { return test->first.readiness() || test->second.readiness(); });
        test->woken = true;
    }

    EventLoop loop;
    std::shared_ptr<ReadyWatch> watch = std::make_shared<ReadyWatch>();
    std::pair<QueueSender<int>, QueueReceiver<int>> first_queue = make_bounded_queue<int>(4);
    std::pair<QueueSender<int>, QueueReceiver<int>> second_queue = make_bounded_queue<int>(4);
    // Refer into the pairs above, which therefore have to be declared, and so initialised, first.
    QueueReceiver<int>& first = first_queue.second;
    QueueReceiver<int>& second = second_queue.second;
    bool woken = false;
};

TEST(ReadyWatch, AValueOrACloseOnEitherQueueWakesTheWaiterWhichTakesNothing) {
    struct Case {
        const char* what;
        std::function<void(TwoWatchedQueues&)> act;
        // Empty means nothing to report yet, true means a value is there, and false means closed
        // with nothing left.
        std::optional<bool> first_readiness;
        std::optional<bool> second_readiness;
    };
    const std::vector<Case> cases{
        {"a value on the first", [](auto& t) { (void)t.first_queue.first.try_send(1); }, true,
         std::nullopt},
        {"a value on the second", [](auto& t) { (void)t.second_queue.first.try_send(2); },
         std::nullopt, true},
        {"the first closed", [](auto& t) { t.first.close(); }, false, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        TwoWatchedQueues test;
        auto waiting = test.wait_for_either();
        test.loop.run_ready();
        EXPECT_FALSE(test.woken);
        each.act(test);
        test.loop.run_ready();
        EXPECT_TRUE(test.woken);
        // Still true after the wake for a sent value, because the waiter looked without receiving.
        EXPECT_EQ(test.first.readiness(), each.first_readiness);
        EXPECT_EQ(test.second.readiness(), each.second_readiness);
    }
}

TEST(ReadyWatch, ARingBetweenLookingAndWaitingIsNotMissed) {
    TwoWatchedQueues test;
    // The count has to be read before looking at the queues. Read afterwards, it would already
    // include a ring that came in between, and the wait would go on past it.
    const auto seen = test.watch->rings();
    ASSERT_FALSE(test.first.readiness());
    ASSERT_TRUE(test.second_queue.first.try_send(7));
    // Returns at once: the ring came after the count was read.
    test.loop.block_on(test.watch->wait_past(seen));
    EXPECT_EQ(test.loop.block_on(test.second.receive()), 7);
}

TEST(ReadyWatch, AWaiterTakesEverythingAnotherThreadSendsToEitherQueue) {
    constexpr int count = 2000;
    TwoWatchedQueues queues;
    ActorSpawner producer_thread;
    // Both senders move into the producer, so its end closes both queues; the reading loop below
    // depends on that to stop.
    auto producer = TaskHandle::spawn(
        producer_thread.executor(),
        [](QueueSender<int> to_first, QueueSender<int> to_second) -> Task<void> {
            // Even numbers go to the first queue and odd ones to the second. With room for 4 in
            // each, the producer waits until the reader catches up.
            for (int i = 0; i < count; ++i)
                (void)co_await (i % 2 == 0 ? to_first : to_second).send(i);
        }(std::move(queues.first_queue.first), std::move(queues.second_queue.first)));
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    const auto sum = queues.loop.block_on([](TwoWatchedQueues& test) -> Task<long> {
        long total = 0;
        bool open = true;
        while (open) {
            co_await test.watch->wait_until(
                [&test] { return test.first.readiness() || test.second.readiness(); });
            // Empties both queues after a wake, since one wake may stand for several values.
            while (auto value = test.first.try_receive())
                total += *value;
            while (auto value = test.second.try_receive())
                total += *value;
            // Compares with false explicitly, because an empty readiness means the queue is still
            // open. The loop ends when both queues are closed and drained.
            open = test.first.readiness() != std::optional<bool>(false) ||
                   test.second.readiness() != std::optional<bool>(false);
        }
        co_return total;
    }(queues));
    // The sum of 0 to 1999 is 1999000, so a lost or repeated value other than 0 would show.
    EXPECT_EQ(sum, static_cast<long>(count) * (count - 1) / 2);
}

} // namespace
} // namespace platform::runtime
