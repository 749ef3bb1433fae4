// Log sync between whole nodes, each started through the node's start in the test's network
// namespace: catch-up of every log, quiet links afterwards, a restart on the same database, and
// one session per neighbour and topic however many topics a node follows.

#include "corvane/net/sync/log_sync_protocol.hpp"
#include "corvane/net/sync/sync_topic_manager.hpp"
#include "corvane/node/node_builder.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/time.hpp"
#include "support/operations.hpp"
#include "support/stored_operations.hpp"
#include "support/temp_dir.hpp"
#include "support/test_namespace.hpp"

#include <condition_variable>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sstream>

namespace corvane::node {
namespace {

namespace rt = platform::runtime;
using Clock = std::chrono::steady_clock;

// How long one wait_for call may take. The deadline is set anew at each call, so several waits in
// a row can add up to more than this.
constexpr auto patience = std::chrono::seconds(60);
// Shared by all nodes here, so that they belong to one network.
const core::NetworkId network({7});
const core::Topic board({0x42});

/// What one node heard of one topic's sync, filled by a task on the node's loop.
struct Heard {
    // Guards the fields below: the collector writes them on the node's loop while the test's own
    // thread reads and waits. Go through now, summary or wait_for rather than reading a field
    // directly.
    std::mutex mutex;
    std::condition_variable changed;
    // Keyed by hash, so an operation that arrives twice counts once. The order of the set also
    // matters, since std::ranges::includes needs sorted input.
    std::set<core::Hash> operations;
    std::size_t sessions_started = 0;
    std::size_t sessions_live = 0;
    // Counts events of every kind, also those that collect has no branch for, so that the quiet
    // check notices unexpected ones too.
    std::size_t events = 0;
    std::size_t lost = 0;
    std::map<std::string, std::size_t> failures;

    /// What `look` finds in what was heard so far.
    template <typename Look> auto now(Look look) {
        // The mutex is not recursive and is held while `look` runs, so `look` must not call now,
        // events_seen or summary on the same record. The plain auto return type yields a value,
        // not a reference into guarded data.
        std::lock_guard lock(mutex);
        return look(*this);
    }
    std::size_t events_seen() {
        return now([](const Heard& heard) { return heard.events; });
    }

    std::string summary() {
        std::lock_guard lock(mutex);
        std::string text = fmt::format("{} operations, {} sessions, {} events lost",
                                       operations.size(), sessions_started, lost);
        for (const auto& [failure, count] : failures)
            text += fmt::format("; {} x {}", count, failure);
        return text;
    }
};

// Runs until the receiver fails with something other than Lagged. Both parameters are taken by
// value because they live on in the coroutine frame after the caller has moved on; the shared
// pointer keeps the record alive as long as the task needs it.
rt::Task<void> collect(net::SyncEventReceiver receiver, std::shared_ptr<Heard> heard) {
    for (;;) {
        auto event = co_await receiver.receive();
        // Lagged means that events were dropped before this reader got to them, not that the
        // stream ended, so the loop carries on after it.
        if (!event && !event.error().get_if<rt::Lagged>())
            co_return;
        // Locked after the co_await, so the mutex is not held while the coroutine is suspended and
        // the test's thread can read in the meantime.
        std::lock_guard lock(heard->mutex);
        if (!event) {
            // A lag that missed 12 events adds 12 here and leaves `events` as it was, so summary
            // can show that a missing operation may have been lost on the way to the collector.
            heard->lost += event.error().get_if<rt::Lagged>()->missed;
        } else {
            ++heard->events;
            const auto& happened = event->event;
            if (const auto* received = std::get_if<sync::sync_event::OperationReceived>(&happened))
                heard->operations.insert(received->operation.hash());
            else if (std::holds_alternative<sync::sync_event::InitialSyncStarted>(happened))
                ++heard->sessions_started;
            else if (std::holds_alternative<sync::sync_event::LiveModeStarted>(happened))
                ++heard->sessions_live;
            else if (const auto* failed = std::get_if<sync::sync_event::SyncFailed>(&happened))
                ++heard->failures[failed->error];
        }
        // Woken after each event, whatever its kind; the waiting thread then checks its own
        // condition again under the lock.
        heard->changed.notify_all();
    }
}

// One node with its own loop, database and record of events per topic. The order of use is
// construct, store what the node should own beforehand, follow, then wait_for.
struct SyncNode {
    // The key is copied into the member before the parameter is moved into the builder, so id()
    // keeps working afterwards.
    SyncNode(const std::string& database, core::SigningKey signing_key) : key(signing_key) {
        NodeBuilder builder;
        // Both address families are bound to loopback, so traffic between the nodes runs over the
        // interface whose counter loopback_bytes reads.
        builder.bind_ip_v4(boost::asio::ip::address_v4::loopback())
            .bind_ip_v6(boost::asio::ip::address_v6::loopback())
            .network_id(network)
            .signing_key(std::move(signing_key))
            .database_url("sqlite:" + database);
        auto started = loop.block_on(std::move(builder).spawn());
        if (!started)
            ADD_FAILURE() << started.error().message();
        node.emplace(*std::move(started));
    }

    core::VerifyingKey id() const { return key.verifying_key(); }

    // Writes to the node's store without publishing through a sync handle. A failed ASSERT_TRUE
    // leaves this method but not the test that called it.
    void store(const std::vector<core::Operation>& operations, const core::Topic& topic) {
        auto stored = test_support::store_in_topic(node->store(), operations, topic, loop);
        ASSERT_TRUE(stored) << stored.error().message();
    }

    /// Follows `topics`, with the others entered as their sync peers, as peer discovery would.
    void follow(const std::vector<core::Topic>& topics,
                const std::vector<core::VerifyingKey>& others) {
        // The address book is given overlay ids derived from the topics, not the topics
        // themselves, so the peers must be entered under the same derivation.
        std::set<core::Topic> overlays;
        for (const auto& topic : topics)
            overlays.insert(net::log_sync_overlay_id(topic));
        for (const auto& other : others) {
            // Callers pass the ids of all nodes, this one included, so a node must skip itself.
            if (other != id())
                ASSERT_TRUE(node->network().address_book().set_topics(other, overlays));
        }
        for (const auto& topic : topics) {
            auto handle = loop.block_on(node->network().log_sync().subscribe(topic, true));
            ASSERT_TRUE(handle) << handle.error().message();
            auto events = loop.block_on(handle->events());
            ASSERT_TRUE(events) << events.error().message();
            // The record has to exist before heard[topic] is read below; otherwise operator[]
            // would insert a null pointer and the collector would write through it.
            heard.emplace(topic, std::make_shared<Heard>());
            collectors.push_back(
                rt::TaskHandle::spawn(loop.executor(), collect(*std::move(events), heard[topic])));
            // Kept in the order of `topics`, so handles.front() belongs to the first topic
            // followed.
            handles.push_back(*std::move(handle));
        }
    }

    /// Waits until `done` holds for what the node heard of `topic`.
    template <typename Done> bool wait_for(const core::Topic& topic, Done done) {
        // Throws std::out_of_range for a topic that was not followed, rather than waiting for
        // events that have no collector.
        auto& of_topic = *heard.at(topic);
        std::unique_lock lock(of_topic.mutex);
        // The condition is tested before the first wait, so something heard earlier returns at
        // once. The deadline is fixed, so a steady stream of events cannot prolong it; at the
        // deadline the result is that of one last test. `done` runs with the mutex held.
        return of_topic.changed.wait_until(lock, Clock::now() + patience,
                                           [&] { return done(of_topic); });
    }

    core::SigningKey key;
    // Declared before the node, handles and collectors, which are therefore destroyed first, while
    // the loop they run on still exists.
    rt::ActorSpawner loop;
    std::optional<Node> node;
    std::vector<net::SyncHandle> handles;
    std::map<core::Topic, std::shared_ptr<Heard>> heard;
    std::vector<rt::TaskHandle> collectors;
};

// Builds the author's log from its start and drops the first `skip` operations, because a log's
// later entries follow on from earlier ones. With a length of 1 and a skip of 3,000 it makes 3,001
// operations and returns the last, which continues a log built before with length 3,000. This
// relies on equal keys giving equal logs.
std::vector<core::Operation> log_of(const core::SigningKey& author, std::size_t length,
                                    std::size_t skip = 0) {
    test_support::LogWriter log{author, board};
    std::vector<core::Operation> operations;
    for (std::size_t i = 0; i < skip + length; ++i) {
        auto operation = log.next("{\"x\":1,\"y\":2,\"color_idx\":3}");
        if (i >= skip)
            operations.push_back(std::move(operation));
    }
    return operations;
}

std::set<core::Hash> hashes_of(const std::vector<core::Operation>& operations) {
    std::set<core::Hash> hashes;
    for (const auto& operation : operations)
        hashes.insert(operation.hash);
    return hashes;
}

/// Bytes sent on the namespace's loopback so far.
std::uint64_t loopback_bytes() {
    std::ifstream dev("/proc/net/dev");
    std::string line;
    while (std::getline(dev, line)) {
        const auto colon = line.find(':');
        // The heading lines have no colon and are passed over. Interface names are padded with
        // spaces, hence a search within the name rather than a comparison.
        if (colon == std::string::npos || line.substr(0, colon).find("lo") == std::string::npos)
            continue;
        std::istringstream fields(line.substr(colon + 1));
        std::uint64_t received_bytes = 0;
        // The first field after the colon is the number of bytes received. On loopback what is
        // sent is also received, so it serves as the count of bytes sent.
        fields >> received_bytes;
        return received_bytes;
    }
    return 0;
}

TEST(SyncNodes, ThreeNodesCatchUpFallQuietAndTakeUpARestartedNode) {
    if (!test_support::inside_namespace_with_loopback())
        return;
#ifdef NDEBUG
    constexpr std::size_t log_length = 30'000;
#else
    // The same paths at a tenth of the length: sanitizers make every step many times slower.
    constexpr std::size_t log_length = 3'000;
#endif
    test_support::TempDir dir;
    std::vector<core::SigningKey> keys;
    std::vector<std::vector<core::Operation>> logs;
    std::vector<core::VerifyingKey> ids;
    for (std::uint8_t i = 0; i < 3; ++i) {
        // Fixed seeds 1, 2 and 3 let log_of continue a log later on, and let the restarted node
        // come back under the same identity.
        keys.push_back(core::SigningKey::from_seed({static_cast<std::uint8_t>(i + 1)}));
        logs.push_back(log_of(keys.back(), log_length));
        ids.push_back(keys.back().verifying_key());
    }
    std::vector<std::unique_ptr<SyncNode>> nodes;
    for (std::size_t i = 0; i < 3; ++i) {
        nodes.push_back(std::make_unique<SyncNode>(dir.file(std::to_string(i)), keys[i]));
        // Stored before any node follows the topic, so the logs must reach the others through
        // catch-up and not as live messages.
        nodes[i]->store(logs[i], board);
    }
    for (auto& node : nodes)
        node->follow({board}, ids);

    const auto started = Clock::now();
    for (std::size_t i = 0; i < 3; ++i) {
        // What node i has to receive: the logs of the other two. With logs of 3,000 operations
        // that is 6,000 hashes.
        std::set<core::Hash> lacking;
        for (std::size_t j = 0; j < 3; ++j) {
            if (j != i)
                lacking.merge(hashes_of(logs[j]));
        }
        EXPECT_TRUE(nodes[i]->wait_for(
            board,
            [&](const Heard& heard) { return std::ranges::includes(heard.operations, lacking); }))
            << "node " << i << ": " << nodes[i]->heard.at(board)->summary();
        // A node already holds its own log, so no peer should send it back. The first operation
        // stands for the whole log.
        EXPECT_FALSE(nodes[i]->heard.at(board)->now(
            [&](const Heard& heard) { return heard.operations.contains(logs[i].front().hash); }));
    }
    // Bounds the three waits together, whereas patience applies to each of them separately.
    EXPECT_LT(Clock::now() - started, std::chrono::minutes(1));

    // Caught up, the sessions stay open in live mode and send nothing but keep-alives: no
    // session starts again, and the links carry far less than one more catch-up would.
    for (auto& node : nodes) {
        // Two neighbours and one topic make two sessions. The started count can only grow, so a
        // third session makes this condition false for good and the wait runs out.
        EXPECT_TRUE(node->wait_for(board, [](const Heard& heard) {
            return heard.sessions_live == 2 && heard.sessions_started == 2;
        })) << node->heard.at(board)->summary();
    }
    std::vector<std::size_t> events_before;
    // Taken once all sessions are live, so that late catch-up events do not count as noise.
    for (auto& node : nodes)
        events_before.push_back(node->heard.at(board)->events_seen());
    const auto bytes_before = loopback_bytes();
    // A loop of its own for the pause, while the nodes' loops keep running and could still produce
    // traffic.
    rt::ActorSpawner idle;
    idle.block_on(rt::sleep_for(std::chrono::seconds(3)));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(nodes[i]->heard.at(board)->events_seen(), events_before[i]) << "node " << i;
    // The counter covers the whole namespace, so the limit holds for all three nodes together over
    // the three seconds.
    EXPECT_LT(loopback_bytes() - bytes_before, 100'000U);

    // The third node goes; while it is away the first makes a new operation, which reaches the
    // second live. Back on its database with a new operation of its own, the third gets what it
    // missed and hands on its own.
    nodes[2].reset();
    const auto missed = log_of(keys[0], 1, log_length).front();
    // Both steps are needed: the stored copy is there for the third node to catch up on later, and
    // publishing brings the operation to the second node now.
    nodes[0]->store({missed}, board);
    ASSERT_TRUE(nodes[0]->handles.front().publish(missed));
    EXPECT_TRUE(nodes[1]->wait_for(
        board, [&](const Heard& heard) { return heard.operations.contains(missed.hash); }));

    // The same file and key as before, but a new and empty record of events, so finding `missed`
    // in it proves that it came after the restart.
    nodes[2] = std::make_unique<SyncNode>(dir.file("2"), keys[2]);
    const auto fresh = log_of(keys[2], 1, log_length).front();
    // Stored before following and not published, so it has to travel with the catch-up of the new
    // sessions.
    nodes[2]->store({fresh}, board);
    nodes[2]->follow({board}, ids);
    EXPECT_TRUE(nodes[2]->wait_for(
        board, [&](const Heard& heard) { return heard.operations.contains(missed.hash); }));
    // These two have kept running and were not told to follow again; they must take up the
    // returning node by themselves.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(nodes[i]->wait_for(
            board, [&](const Heard& heard) { return heard.operations.contains(fresh.hash); }))
            << "node " << i;
    }
}

TEST(SyncNodes, OneSessionPerNeighbourAndTopicWhateverTheNumberOfTopics) {
    if (!test_support::inside_namespace_with_loopback())
        return;
    test_support::TempDir dir;
    std::vector<core::Topic> topics;
    for (std::uint8_t i = 1; i <= 5; ++i)
        topics.push_back(core::Topic({i}));
    const std::vector keys{core::SigningKey::from_seed({1}), core::SigningKey::from_seed({2})};
    const std::vector ids{keys[0].verifying_key(), keys[1].verifying_key()};
    SyncNode first(dir.file("first"), keys[0]);
    SyncNode second(dir.file("second"), keys[1]);
    first.follow(topics, ids);
    second.follow(topics, ids);

    // One of the two opens a session per topic, which the other accepts; past the while that
    // the other gives it, neither opens another.
    for (auto* node : {&first, &second}) {
        // At least one, not exactly one: a surplus session should not make this wait run out, but
        // show up in the exact count below along with its summary.
        for (const auto& topic : topics) {
            EXPECT_TRUE(
                node->wait_for(topic, [](const Heard& heard) { return heard.sessions_live >= 1; }));
        }
    }
    rt::ActorSpawner idle;
    // The two seconds beyond the delay give a second session time to start and be recorded, if one
    // were to come.
    idle.block_on(rt::sleep_for(net::SyncTopicManager::resync_delay + std::chrono::seconds(2)));
    for (auto* node : {&first, &second}) {
        for (const auto& topic : topics)
            EXPECT_EQ(node->heard.at(topic)->now(
                          [](const Heard& heard) { return heard.sessions_started; }),
                      1U)
                << node->heard.at(topic)->summary();
    }
}

} // namespace
} // namespace corvane::node
