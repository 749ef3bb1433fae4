/*
 * Checks a bounded queue's non-blocking send, and an ordered select over the readiness of two
 * queues. Both queues are filled before the loop runs, so while both hold values only the order of
 * the arguments can decide. The select waits for readiness alone and the value is received
 * afterwards, so a wait that loses takes nothing with it.
 */
#include "platform/runtime/bounded_queue.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/select.hpp"

#include <gtest/gtest.h>

namespace platform::runtime {
namespace {

TEST(TrySendTest, RefusesWhenFullOrClosedAndKeepsTheValue) {
    auto [sender, receiver] = make_bounded_queue<int>(1);
    EXPECT_TRUE(sender.try_send(1));
    // A refused value comes back as the error: the one slot already holds 1, so sending 2 returns
    // 2.
    auto full = sender.try_send(2);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), 2);
    EXPECT_FALSE(sender.is_closed());
    receiver.close();
    EXPECT_FALSE(sender.try_send(3));
    EXPECT_TRUE(sender.is_closed());
}

TEST(SelectInOrderTest, TheFirstSourceWinsWheneverBothAreReady) {
    ActorSpawner loop;
    auto [first_sender, first] = make_bounded_queue<int>(8);
    auto [second_sender, second] = make_bounded_queue<int>(8);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(first_sender.try_send(i));
        ASSERT_TRUE(second_sender.try_send(10 + i));
    }
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
    auto order =
        loop.block_on([](QueueReceiver<int>& a, QueueReceiver<int>& b) -> Task<std::vector<int>> {
            // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
            std::vector<int> taken;
            // Six rounds for six queued values; a seventh would wait for good, as both senders are
            // still open.
            for (int i = 0; i < 6; ++i) {
                auto ready = co_await select_in_order(a.ready(), b.ready());
                auto& from = ready.index() == 0 ? a : b;
                taken.push_back(*co_await from.receive());
            }
            co_return taken;
        }(first, second));
    // Nothing of the second is lost to the cancelled waits either.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 10, 11, 12}));
}

} // namespace
} // namespace platform::runtime
