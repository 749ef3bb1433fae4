// A topic manager and its sessions against a peer endpoint in the test's network namespace.

#include "corvane/net/endpoint/endpoint_node.hpp"
#include "corvane/net/sync/log_sync_protocol.hpp"
#include "corvane/net/sync/sync_resync.hpp"
#include "corvane/net/sync/sync_topic_manager.hpp"
#include "corvane/sync/protocols/topic_handshake.hpp"
#include "support/operations.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace corvane::net {
namespace {

namespace rt = platform::runtime;
using testing::EndpointNode;
using testing::patience;

const core::Topic topic({0x42});

/// A peer that answers the handshake, takes the sync's stream and then reads nothing, as a
/// peer on a stalled link would; it reports each connection and its end.
class StallingPeer : public AlpnHandler {
public:
    explicit StallingPeer(rt::QueueSender<std::string> reports) : reports_(std::move(reports)) {}

    std::string debug_text() const override { return "StallingPeer"; }
    rt::Task<platform::Result<void, std::string>>
    accept(platform::quic::Connection connection) override {
        auto first = co_await connection.accept_bi();
        if (!first)
            co_return std::unexpected(first.error().message());
        sync::TopicHandshakeWriter writer(first->send);
        sync::TopicHandshakeReader reader(first->recv);
        auto [events, unread] = rt::make_bounded_queue<sync::TopicHandshakeEvent>(8);
        if (!co_await sync::TopicHandshake::accept(writer, reader, events))
            co_return std::unexpected(std::string("no handshake"));
        auto second = co_await connection.accept_bi();
        (void)co_await reports_.send("connected");
        (void)co_await connection.closed();
        (void)co_await reports_.send("closed");
        co_return platform::Result<void, std::string>{};
    }

private:
    rt::QueueSender<std::string> reports_;
};

/// A topic manager with a session to a peer that takes nothing, and the peer's reports.
struct StalledSession {
    StalledSession() {
        auto [sender, receiver] = rt::make_unbounded_queue<std::string>();
        reports.emplace(std::move(receiver));
        peer.register_protocol(std::string(log_sync_protocol),
                               std::make_shared<StallingPeer>(std::move(sender)));
        testing::introduce(own, peer);
        auto [events, kept] = rt::make_broadcast<sync::SyncStreamItem>(topic_sync_event_capacity);
        // This side opens the session: of two neighbours, the one with the smaller id does.
        const auto own_id = std::min(own.id(), peer.id());
        manager.emplace(*own.run(rt::spawn<SyncTopicManager>(
            own.loop, rt::Parent::none(),
            SyncTopicManagerArgs{std::string(log_sync_protocol), *store::SqliteStore::open({}),
                                 std::make_shared<rt::WorkerPool>(1), std::move(events), topic,
                                 own.api, own_id, live})));
    }

    std::string next_report() {
        auto report = peer.run(rt::with_timeout(reports->receive(), patience));
        return report && *report ? **report : std::string("nothing");
    }

    EndpointNode own;
    EndpointNode peer;
    std::shared_ptr<LiveInputs> live = std::make_shared<LiveInputs>();
    std::optional<rt::QueueReceiver<std::string>> reports;
    std::optional<rt::ActorRef<SyncTopicManager>> manager;
};

TEST(SyncTopicManagerTest, ASessionIsClosedAndSyncedAgainWhenItsInputIsFullOrAReaderLostEvents) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    const std::vector<std::pair<const char*, std::function<void(StalledSession&)>>> triggers{
        {"its live input is full",
         [](StalledSession& test) {
             // The session waits for its peer in the initial sync and takes no live input.
             test_support::LogWriter log{core::SigningKey::from_seed({3}), topic};
             const auto operation = log.next("a stroke");
             const SyncTopicManagerMailbox topic_manager(*test.manager);
             for (std::size_t i = 0; i <= sync::SessionManager::live_capacity; ++i)
                 ASSERT_TRUE(test.live->publish(operation, topic_manager));
         }},
        {"a reader of the events lost some",
         [](StalledSession& test) {
             ASSERT_TRUE(SyncResync(SyncTopicManagerMailbox(*test.manager)).request());
         }},
    };
    for (const auto& [what, trigger] : triggers) {
        SCOPED_TRACE(what);
        StalledSession test;
        ASSERT_TRUE(test.manager->send(
            sync_topic_manager_message::InitiateSync{test.peer.id(), topic, true}));
        ASSERT_EQ(test.next_report(), "connected");
        trigger(test);
        EXPECT_EQ(test.next_report(), "closed");
        EXPECT_EQ(test.next_report(), "connected");
    }
}

} // namespace
} // namespace corvane::net
