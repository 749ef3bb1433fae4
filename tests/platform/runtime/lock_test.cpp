/*
 * Checks that the read-write lock and the semaphore serve requests in the order they were made,
 * even when a later request could be met at once. Each task adds its name to `order` when its
 * request is granted and then holds on until its oneshot completes. A test can therefore release
 * one holder at a time, step the loop, and compare `order` to see who got in.
 */
#include "platform/runtime/loop.hpp"
#include "platform/runtime/oneshot.hpp"
#include "platform/runtime/rw_lock.hpp"
#include "platform/runtime/semaphore.hpp"
#include "platform/runtime/task_handle.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace platform::runtime {
namespace {

class LockTest : public ::testing::Test {
protected:
    TaskHandle start(Task<void> task) {
        return TaskHandle::spawn(loop.executor(), std::move(task));
    }

    EventLoop loop;
    // Names in order of grant; a started task whose name is absent is still waiting.
    std::vector<std::string> order;
};

// Each takes the lock, notes that it holds it, and keeps it until `release` fires.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): run to its end
Task<void> hold_read(RwLock<int> lock, std::vector<std::string>& order, std::string name,
                     OneshotReceiver<int> release) {
    // The guard lives in the coroutine frame, so the lock is given up when the coroutine ends,
    // after `release` completes. A dropped release sender completes it too, which is why the
    // result is ignored.
    auto guard = co_await lock.read();
    order.push_back(name);
    (void)co_await release.receive();
}
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): run to its end
Task<void> hold_write(RwLock<int> lock, std::vector<std::string>& order, std::string name,
                      OneshotReceiver<int> release) {
    auto guard = co_await lock.write();
    order.push_back(name);
    (void)co_await release.receive();
}

TEST_F(LockTest, ReadWriteLockGrantsInRequestOrder) {
    // Passed to the tasks by value: the copies share one lock, or the requests below would not
    // hold each other up.
    RwLock<int> lock;
    auto [release_r1, r1_released] = make_oneshot<int>();
    auto [release_w, w_released] = make_oneshot<int>();
    auto [release_r2, r2_released] = make_oneshot<int>();
    auto [release_r3, r3_released] = make_oneshot<int>();
    auto r1 = start(hold_read(lock, order, "r1", std::move(r1_released)));
    auto w = start(hold_write(lock, order, "w", std::move(w_released)));
    auto r2 = start(hold_read(lock, order, "r2", std::move(r2_released)));
    loop.run_ready();
    // r2 could share with r1, but it asked after the waiting writer.
    EXPECT_EQ(order, std::vector<std::string>{"r1"});

    (void)std::move(release_r1).send(0);
    // Ending r1 destroys its guard and lets w in. r2 keeps waiting, since a writer shares with
    // nobody.
    loop.run_ready();
    EXPECT_EQ(order, (std::vector<std::string>{"r1", "w"}));

    // Asks while w still holds the lock, so it lines up behind r2.
    auto r3 = start(hold_read(lock, order, "r3", std::move(r3_released)));
    (void)std::move(release_w).send(0);
    loop.run_ready();
    EXPECT_EQ(order, (std::vector<std::string>{"r1", "w", "r2", "r3"})); // readers share
}

TEST_F(LockTest, ACancelledRequestLeavesTheLine) {
    RwLock<int> lock(5);
    auto [release_r1, r1_released] = make_oneshot<int>();
    auto [release_w, w_released] = make_oneshot<int>();
    auto [release_r2, r2_released] = make_oneshot<int>();
    auto r1 = start(hold_read(lock, order, "r1", std::move(r1_released)));
    auto w = start(hold_write(lock, order, "w", std::move(w_released)));
    auto r2 = start(hold_read(lock, order, "r2", std::move(r2_released)));
    loop.run_ready();
    // w is still in line here, behind r1, which keeps its read lock for the whole test.
    w.abort();
    loop.run_ready();
    EXPECT_TRUE(w.finished());
    // r2 gets in although r1 was not released: with w gone from the line, two readers can share. A
    // leftover request from w would have kept r2 waiting.
    EXPECT_EQ(order, (std::vector<std::string>{"r1", "r2"}));
}

// Takes `count` permits, notes that it holds them, and keeps them until `release` fires.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): run to its end
Task<void> take_permits(Semaphore& semaphore, std::vector<std::string>& order, std::size_t count,
                        std::string name, OneshotReceiver<int> release) {
    // The permits are granted together or not at all. The semaphore is held by reference, so it
    // must outlive the task.
    auto permit = co_await semaphore.acquire(count);
    order.push_back(name);
    (void)co_await release.receive();
}

TEST_F(LockTest, SemaphoreServesRequestsInOrder) {
    Semaphore semaphore(2);
    // An ordinary function, not a coroutine, so its captures are needed just during the call; the
    // coroutine it returns refers to the semaphore and `order` directly.
    auto take = [this, &semaphore](std::size_t count, std::string name,
                                   OneshotReceiver<int> release) {
        return take_permits(semaphore, order, count, std::move(name), std::move(release));
    };
    auto [release_a, a_released] = make_oneshot<int>();
    auto [release_b, b_released] = make_oneshot<int>();
    auto [release_c, c_released] = make_oneshot<int>();
    auto a = start(take(1, "a", std::move(a_released)));
    auto b = start(take(2, "b", std::move(b_released)));
    auto c = start(take(1, "c", std::move(c_released)));
    loop.run_ready();
    // One permit is free, but c asked after b, which needs two.
    EXPECT_EQ(order, std::vector<std::string>{"a"});
    // b waits for two permits without setting the free one aside, so it still counts as available.
    EXPECT_EQ(semaphore.available(), 1u);

    (void)std::move(release_a).send(0);
    // The permit from a makes two free, and b takes both, leaving none for c until b ends.
    loop.run_ready();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    (void)std::move(release_b).send(0);
    loop.run_ready();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    (void)std::move(release_c).send(0);
    loop.run_ready();
    EXPECT_EQ(semaphore.available(), 2u);
}

} // namespace
} // namespace platform::runtime
