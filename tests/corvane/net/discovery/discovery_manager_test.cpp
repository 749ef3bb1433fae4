// The discovery manager on a real endpoint in a namespace of the test's own, reached by a peer
// that opens discovery connections and says nothing.

#include "corvane/discovery/psi_hash.hpp"
#include "corvane/net/discovery/discovery_manager.hpp"
#include "corvane/net/endpoint/endpoint_node.hpp"

#include <gtest/gtest.h>

namespace corvane::net::testing {
namespace {

using platform::runtime::BroadcastReceiver;

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<bool> sessions_started(BroadcastReceiver<DiscoveryEvent>& events, std::size_t count) {
    for (std::size_t started = 0; started < count;) {
        auto event = co_await events.receive();
        if (!event)
            co_return false;
        started += std::holds_alternative<discovery_event::SessionStarted>(*event) ? 1 : 0;
    }
    co_return true;
}

/// The errors of the next `count` failed sessions.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
Task<std::vector<std::string>> sessions_failed(BroadcastReceiver<DiscoveryEvent>& events,
                                               std::size_t count) {
    std::vector<std::string> errors;
    while (errors.size() < count) {
        auto event = co_await events.receive();
        if (!event)
            break;
        if (const auto* failed = std::get_if<discovery_event::SessionFailed>(&*event))
            errors.push_back(failed->error);
    }
    co_return errors;
}

TEST(DiscoveryManager, RefusesConnectionsPastTheBoundAndEndsSilentSessionsInTime) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    EndpointNode served;
    EndpointNode peer;
    platform::runtime::ActorSpawner manager_loop;
    platform::ByteArray<32> seed{};
    // No walkers: the node only serves peers that connect.
    auto manager = manager_loop.block_on(platform::runtime::spawn<DiscoveryManager>(
        manager_loop, platform::runtime::Parent::none(),
        DiscoveryManagerArgs{{0, 0.02},
                             platform::crypto::SeededRandom(seed),
                             served.book,
                             served.api,
                             served.id()}));
    ASSERT_TRUE(manager) << manager.error().message();
    auto events = manager_loop.block_on(manager->call(discovery_manager_message::Subscribe{}));
    ASSERT_TRUE(events);
    // The manager registered its protocol before it answered; the endpoint has taken the
    // registration once it answers a later question.
    ASSERT_TRUE(served.run(served.api.endpoint()));
    introduce(peer, served);

    std::vector<platform::quic::Connection> silent;
    for (std::size_t i = 0; i < DiscoveryManager::max_accepted_sessions; ++i) {
        auto connection =
            peer.run(peer.api.connect(served.id(), std::string(discovery::discovery_alpn)));
        ASSERT_TRUE(connection) << connection.error().message();
        silent.push_back(*std::move(connection));
    }
    ASSERT_TRUE(*manager_loop.block_on(platform::runtime::with_timeout(
        sessions_started(*events, DiscoveryManager::max_accepted_sessions), patience)));

    auto refused = peer.run(peer.api.connect(served.id(), std::string(discovery::discovery_alpn)));
    ASSERT_TRUE(refused) << refused.error().message();
    // Long before any session's own time-out.
    auto closed = peer.run(platform::runtime::with_timeout(refused->closed(), patience));
    ASSERT_TRUE(closed);
    EXPECT_NE(closed->message().find("too many discovery sessions"), std::string::npos)
        << closed->message();

    // A peer that opens a connection and says nothing holds its session no longer than the
    // session's time limit, though the connection itself stays open.
    auto failed = manager_loop.block_on(platform::runtime::with_timeout(
        sessions_failed(*events, DiscoveryManager::max_accepted_sessions),
        discovery_session_time_limit + patience));
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->size(), DiscoveryManager::max_accepted_sessions);
    for (const auto& error : *failed)
        EXPECT_EQ(error, "discovery session timed out after 20 s");
    auto metrics = manager_loop.block_on(manager->call(discovery_manager_message::Metrics{}));
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->failed_sessions, DiscoveryManager::max_accepted_sessions);
    EXPECT_EQ(metrics->successful_sessions, 0u);
}

} // namespace
} // namespace corvane::net::testing
