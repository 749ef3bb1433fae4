/*
 * Checks how tasks end on this runtime: by winning or losing a race, by an abort, or by running
 * out of time. Most tests build a wait that stays pending from a oneshot whose sender is held but
 * not used, then run the loop and look at what was cancelled. Sending on that oneshot afterwards
 * shows whether its receiver outlived the cancelled wait.
 */
#include "platform/runtime/loop.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/select.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/time.hpp"

#include <gtest/gtest.h>
#include <string>

namespace platform::runtime {
namespace {

using namespace std::chrono_literals;

Task<int> ready_number() {
    co_return 1;
}
Task<std::string> ready_text() {
    co_return "one";
}

TEST(Select, EitherReadySideWinsSometimes) {
    EventLoop loop;
    // The fixed seed makes the 64 picks the same on each run, so the bounds below cannot fail by
    // chance.
    crypto::SeededRandom random(ByteArray<32>{9});
    int numbers = 0;
    for (int i = 0; i < 64; ++i) {
        numbers += loop.block_on(select(ready_number(), ready_text(), random)).index() == 0;
    }
    EXPECT_GT(numbers, 0);
    EXPECT_LT(numbers, 64);
}

TEST(Select, CancelsTheLoser) {
    EventLoop loop;
    crypto::SeededRandom random(ByteArray<32>{});
    // The sender is held to the end of the test, which keeps the receive pending in each round.
    auto [never, waits] = make_oneshot<int>();
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    auto waiting = [](OneshotReceiver<int>& receiver) -> Task<int> {
        co_return (co_await receiver.receive()).value_or(-1);
    };
    // One receiver serves all eight rounds, so a cancelled wait has to leave it fit to be waited
    // on again.
    for (int i = 0; i < 8; ++i) {
        const auto winner = loop.block_on(select(waiting(waits), ready_text(), random));
        EXPECT_EQ(winner.index(), 1u);
    }
    EXPECT_TRUE(std::move(never).send(3)); // the receiver is still there, and was not consumed
    EXPECT_EQ(loop.block_on(waits.receive()), 3);
}

TEST(TaskHandle, AbortEndsAWaitingTaskAndDroppingAborts) {
    EventLoop loop;
    auto [never, waits] = make_oneshot<int>();
    // Both tasks write to this through a reference, so it has to outlive them.
    bool resumed = false;
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): run to its end
    auto body = [](OneshotReceiver<int>& receiver, bool& after) -> Task<void> {
        (void)co_await receiver.receive();
        after = true;
    };
    auto handle = TaskHandle::spawn(loop.executor(), body(waits, resumed));
    // Lets the task start and reach its receive, so that the abort meets a waiting task and not
    // one that has yet to begin.
    loop.run_ready();
    EXPECT_FALSE(handle.finished());
    handle.abort();
    // Joining has to return for an aborted task too; otherwise the test would hang here.
    loop.block_on(handle.join());
    EXPECT_FALSE(resumed);

    auto [second_never, second_waits] = make_oneshot<int>();
    {
        // The end of this scope destroys the handle, which is the only thing that aborts the task;
        // the run after it lets the loop deal with what that leaves.
        auto dropped = TaskHandle::spawn(loop.executor(), body(second_waits, resumed));
        loop.run_ready();
    }
    loop.run_ready();
    EXPECT_TRUE(std::move(second_never).send(1)); // still a receiver, but nobody resumed
    loop.run_ready();
    EXPECT_FALSE(resumed);
}

TEST(TaskHandle, AbortEndsATaskWaitingInASelectOrATimeOutAsACancellation) {
    EventLoop loop;
    auto [never, waits] = make_oneshot<int>();
    auto [also_never, also_waits] = make_oneshot<int>();
    // Both sides of the race are cancelled at once: the task must still end as cancelled rather
    // than with an exception of its own, which would end the process.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the test joins it
    auto selecting = [](OneshotReceiver<int>& a, OneshotReceiver<int>& b) -> Task<void> {
        crypto::SeededRandom random(ByteArray<32>{});
        (void)co_await select(a.receive(), b.receive(), random);
    };
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the test joins it
    auto timing_out = [](OneshotReceiver<int>& a) -> Task<void> {
        (void)co_await with_timeout(a.receive(), 1h);
    };
    auto first = TaskHandle::spawn(loop.executor(), selecting(waits, also_waits));
    auto second = TaskHandle::spawn(loop.executor(), timing_out(waits));
    loop.run_ready();
    first.abort();
    second.abort();
    loop.block_on(first.join());
    loop.block_on(second.join());
    EXPECT_TRUE(first.finished() && second.finished());
}

TEST(Time, IntervalTicksNoSoonerThanItsPeriod) {
    EventLoop loop;
    const auto began = Clock::now();
    loop.block_on([](Executor executor) -> Task<void> {
        Interval interval(executor, 2ms);
        for (int i = 0; i < 3; ++i)
            co_await interval.tick();
    }(loop.executor()));
    // Three ticks of 2 ms add up to 6 ms only if the first one also waits a whole period instead
    // of coming at once.
    EXPECT_GE(Clock::now() - began, 6ms);
}

TEST(Time, WithTimeoutGivesTheResultOrCancels) {
    EventLoop loop;
    // The task is ready at once, so the result comes back without waiting for the 10 s to pass.
    EXPECT_EQ(loop.block_on(with_timeout(ready_number(), 10s)), 1);
    auto [never, waits] = make_oneshot<int>();
    const auto late = loop.block_on(with_timeout(waits.receive(), 1ms));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message(), "deadline has elapsed");
}

} // namespace
} // namespace platform::runtime
