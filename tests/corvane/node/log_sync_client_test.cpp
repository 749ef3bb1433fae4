// The node's way into log sync: subscribing topics, their events, and handing them new
// operations, on a node started through the node's start.

#include "corvane/net/sync/log_sync_start.hpp"
#include "corvane/node/node_builder.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/time.hpp"
#include "support/operations.hpp"
#include "support/test_namespace.hpp"

#include <gtest/gtest.h>

namespace corvane::node {
namespace {

namespace rt = platform::runtime;

// Bounds the wait for a topic manager to stop; a passing run ends as soon as a publish is refused.
constexpr auto patience = std::chrono::seconds(30);
const core::Topic topic({0x42});

// A single node on loopback with mDNS off, so the tests depend on its own actors and not on a
// peer.
struct LoneNode {
    LoneNode() {
        NodeBuilder builder;
        builder.bind_ip_v4(boost::asio::ip::address_v4::loopback())
            .bind_ip_v6(boost::asio::ip::address_v6::loopback())
            .mdns_mode(net::MdnsDiscoveryMode::Disabled);
        auto started = loop.block_on(std::move(builder).spawn());
        if (!started)
            ADD_FAILURE() << started.error().message();
        node.emplace(*std::move(started));
    }

    // Each call asks for the same topic and gives a handle of its own; how long the caller keeps
    // it is what the tests vary.
    net::SyncHandle subscribe() {
        auto handle = loop.block_on(node->network().log_sync().subscribe(topic, true));
        EXPECT_TRUE(handle) << handle.error().message();
        return *std::move(handle);
    }

    rt::ActorSpawner loop;
    std::optional<Node> node;
};

// A new writer for each call, so no log state carries over from one operation to the next.
core::Operation an_operation() {
    test_support::LogWriter log{core::SigningKey::from_seed({3}), topic};
    return log.next("a stroke");
}

/// Publishes until the topic manager refuses: it stops on a thread of its own.
platform::Result<void, net::SyncHandleError> publish_until_refused(const net::SyncHandle& handle) {
    // A success returned from here means the deadline passed without a refusal, which the caller's
    // assertion then reports.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        auto published = handle.publish(an_operation());
        if (!published || std::chrono::steady_clock::now() > deadline)
            return published;
        std::this_thread::yield();
    }
}

TEST(LogSyncClient, SharedTopicIsUnsubscribedByEitherHandlesLastRelease) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    LoneNode lone;
    // Held in an optional so that `reset` can release it at a chosen point, before the end of the
    // scope.
    std::optional<net::SyncHandle> first(lone.subscribe());
    const auto second = lone.subscribe();
    EXPECT_EQ(second.topic(), topic);
    ASSERT_TRUE(second.publish(an_operation()));
    ASSERT_TRUE(lone.loop.block_on(second.events()));

    // A copy shares the hold: releasing the original keeps the topic.
    std::optional<net::SyncHandle> copy(*first);
    first.reset();
    ASSERT_TRUE(lone.loop.block_on(second.events()));
    copy.reset();

    // `second` is still alive here, yet its topic is gone: dropping the last copy of the first
    // handle unsubscribed it for both.
    auto events = lone.loop.block_on(second.events());
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error().message(), "no stream exists for the given topic");
    // The event request fails at once, but a publish may still be accepted until the topic manager
    // has stopped, hence the repeated attempts.
    auto published = publish_until_refused(second);
    ASSERT_FALSE(published);
    EXPECT_TRUE(published.error().is<net::sync_handle_error::Send>());
    EXPECT_EQ(published.error().message(),
              "Messaging failed to enqueue the message to the specified actor, the actor is likely "
              "terminated");
}

TEST(LogSyncClient, TopicFollowedAgainAfterItsRelease) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    LoneNode lone;
    // The returned handle is a temporary, destroyed at the end of this statement, so its release
    // precedes the next subscription.
    lone.subscribe(); // released at once
    const auto again = lone.subscribe();
    ASSERT_TRUE(lone.loop.block_on(again.events()));
    ASSERT_TRUE(again.publish(an_operation()));
}

TEST(LogSyncClient, EndedManagerFailsTheRequests) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    LoneNode lone;
    const auto& network = lone.node->network();
    // A log sync of the test's own, beside the one inside the node, because the test needs the
    // manager's reference to stop it.
    auto log_sync = lone.loop.block_on(net::spawn_log_sync(lone.node->store(), network.endpoint(),
                                                           network.gossip(), lone.node->id()));
    ASSERT_TRUE(log_sync);
    auto handle = lone.loop.block_on(log_sync->client.subscribe(topic, true));
    ASSERT_TRUE(handle);
    // Waiting for the end makes the following failures certain; a bare stop request could still
    // let a call through.
    lone.loop.block_on(log_sync->manager.stop_and_wait());

    // Both routes must fail as a call to the manager: a new subscription through the client, and
    // an event request through a handle obtained while it was running.
    auto subscribed = lone.loop.block_on(log_sync->client.subscribe(topic, true));
    ASSERT_FALSE(subscribed);
    EXPECT_TRUE(subscribed.error().is<net::sync_handle_error::Rpc>());
    auto events = lone.loop.block_on(handle->events());
    ASSERT_FALSE(events);
    EXPECT_TRUE(events.error().is<net::sync_handle_error::Rpc>());
}

} // namespace
} // namespace corvane::node
