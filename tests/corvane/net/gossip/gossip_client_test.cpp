#include "corvane/core/signing_key.hpp"
#include "corvane/net/gossip/gossip_client.hpp"
#include "platform/runtime/loop.hpp"

#include <gtest/gtest.h>
#include <set>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;
namespace message = gossip_manager_message;

const core::VerifyingKey own_id = core::SigningKey::from_seed({1}).verifying_key();
const core::Topic topic({7});

/// Stands in for the gossip manager: answers each subscription with fresh channels whose
/// session id it makes up, and tells the test what reached it.
class FakeManager {
public:
    using Message = GossipManagerMessage;
    struct Seen {
        std::size_t subscribes = 0;
        std::vector<message::Unsubscribe> unsubscribes;
        std::set<rt::ActorId> live;
        std::size_t most_live = 0;
    };

    FakeManager(std::shared_ptr<Seen> seen,
                std::shared_ptr<std::vector<GossipPublishReceiver>> queues)
        : seen_(std::move(seen)), queues_(std::move(queues)) {}

    rt::Task<rt::ActorResult> handle(message::Subscribe request) {
        ++seen_->subscribes;
        auto [publish, queue] = rt::make_bounded_queue<platform::Bytes>(2);
        queues_->push_back(std::move(queue));
        const auto session_id = rt::ActorId::next();
        seen_->live.insert(session_id);
        seen_->most_live = std::max(seen_->most_live, seen_->live.size());
        (void)std::move(request.reply)
            .send(GossipTopicChannels{std::move(publish),
                                      rt::make_broadcast<platform::Bytes>(4).first, session_id});
        co_return rt::ActorResult{};
    }
    rt::Task<rt::ActorResult> handle(message::Unsubscribe request) {
        seen_->unsubscribes.push_back(request);
        if (request.session_id)
            seen_->live.erase(*request.session_id);
        co_return rt::ActorResult{};
    }
    template <typename Other> rt::Task<rt::ActorResult> handle(Other) {
        co_return rt::ActorResult{};
    }

private:
    std::shared_ptr<Seen> seen_;
    std::shared_ptr<std::vector<GossipPublishReceiver>> queues_;
};

class GossipClientTest : public testing::Test {
protected:
    void SetUp() override {
        book.emplace(*loop.block_on(
            rt::spawn<AddressBookActor>(loop, rt::Parent::none(), *store::SqliteStore::open({}))));
        manager.emplace(
            *loop.block_on(rt::spawn<FakeManager>(loop, rt::Parent::none(), seen, queues)));
        client.emplace(AddressBook(*book), own_id, 16);
        loop.block_on(client->set_manager(GossipManagerMailbox(*manager)));
    }

    GossipSubscription subscribe() { return *loop.block_on(client->subscribe(topic)); }
    /// Every message sent to the manager before now has been handled once this returns.
    void settle() { (void)loop.block_on(manager->call(message::SubscribeEvents{{}})); }

    rt::ActorSpawner loop;
    std::shared_ptr<FakeManager::Seen> seen = std::make_shared<FakeManager::Seen>();
    std::shared_ptr<std::vector<GossipPublishReceiver>> queues =
        std::make_shared<std::vector<GossipPublishReceiver>>();
    std::optional<rt::ActorRef<AddressBookActor>> book;
    std::optional<rt::ActorRef<FakeManager>> manager;
    std::optional<GossipClient> client;
};

TEST_F(GossipClientTest, UsersOfOneTopicShareOneSubscriptionUntilTheLastLetsGo) {
    std::optional first = subscribe();
    std::optional second = subscribe();
    settle();
    EXPECT_EQ(seen->subscribes, 1u);
    first.reset();
    settle();
    EXPECT_TRUE(seen->unsubscribes.empty());
    second.reset();
    settle();
    ASSERT_EQ(seen->unsubscribes.size(), 1u);
    EXPECT_TRUE(seen->unsubscribes[0].session_id.has_value());
    // The cache's entry is stale now: the next user subscribes afresh.
    auto third = subscribe();
    settle();
    EXPECT_EQ(seen->subscribes, 2u);
}

TEST_F(GossipClientTest, FirstSubscriptionsOfATopicAtOnceMakeOneSession) {
    rt::ActorSpawner other_thread;
    auto racing =
        rt::TaskHandle::spawn(other_thread.executor(), [](GossipClient c) -> rt::Task<void> {
            for (int i = 0; i < 50; ++i)
                (void)co_await c.subscribe(topic);
        }(*client));
    for (int i = 0; i < 50; ++i)
        (void)subscribe();
    other_thread.block_on(racing.join());
    settle();
    // Each round's last release unsubscribes, so rounds may each make a session of their own,
    // but never two at once, and each unsubscription names the one it was made for.
    EXPECT_GT(seen->subscribes, 1u);
    EXPECT_EQ(seen->most_live, 1u);
    EXPECT_TRUE(seen->live.empty());
}

TEST_F(GossipClientTest, AnOversizePayloadIsRefusedAndTheSubscriptionGoesOn) {
    auto subscription = subscribe();
    const auto refused = loop.block_on(subscription.publish(platform::Bytes(17, 'x')));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "error in internal gossip actor occurred");
    EXPECT_TRUE(loop.block_on(subscription.publish(platform::Bytes(16, 'y'))));
    EXPECT_EQ(*loop.block_on((*queues)[0].receive()), platform::Bytes(16, 'y'));
}

TEST_F(GossipClientTest, APublishAfterTheSessionEndedSubscribesAgain) {
    auto subscription = subscribe();
    queues->clear(); // the session's listener is gone: its queue closed
    ASSERT_TRUE(loop.block_on(subscription.publish(platform::Bytes{1})));
    settle();
    EXPECT_EQ(seen->subscribes, 2u);
    EXPECT_EQ(*loop.block_on(queues->back().receive()), platform::Bytes{1});
    // The old hold went once the new one stood, for the old session only.
    ASSERT_EQ(seen->unsubscribes.size(), 1u);
}

} // namespace
} // namespace corvane::net
