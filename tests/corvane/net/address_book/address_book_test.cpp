/*
 * Drives the address book through its handle and the actor behind it, and checks both the stored
 * records and the items that subscriptions receive. Some calls return a task whose answer is
 * awaited on the fixture's loop, while others just queue a message and return at once. The watcher
 * tests rely on that difference: they queue several changes, await one more call, and then read
 * the items in order. Failures come back as error texts, from a store without tables and from an
 * actor that has ended.
 */
#include "corvane/net/address_book/address_book.hpp"
#include "platform/runtime/loop.hpp"

#include <gtest/gtest.h>

namespace corvane::net {
namespace {

using platform::runtime::Task;

const auto node_key = core::SigningKey::from_seed({1});
const auto other_key = core::SigningKey::from_seed({2});
const core::VerifyingKey node = node_key.verifying_key();
const core::VerifyingKey other = other_key.verifying_key();

// An endpoint id without a relay or an IP address: these tests compare identity and timestamps,
// not reachability.
platform::addressing::EndpointAddress endpoint_of(const core::SigningKey& key) {
    return {
        *platform::addressing::EndpointId::from_bytes(key.verifying_key().as_bytes()), {}, {}, {}};
}

// Signed by the node itself, so `micros` alone decides which of two is newer.
addrs::TransportInfo signed_info(std::uint64_t micros) {
    return addrs::UnsignedTransportInfo{{micros, 0}, {{endpoint_of(node_key)}}}.sign(node_key);
}

// Accepts whatever has a truth value and an error with a message, so calls with different value
// types can share it. "ok" keeps an unexpected success readable in a failed comparison.
std::string error_of(const auto& result) {
    return result ? "ok" : result.error().message();
}

class AddressBookTest : public testing::Test {
protected:
    // Each test starts with a default store; one that needs another configuration calls start()
    // again.
    void SetUp() override { start({}); }

    // Replaces the actor and then the book, in that order, because the book is a handle to the
    // actor it was made from.
    void start(const store::SqliteStoreConfig& config) {
        auto store = *store::SqliteStore::open(config);
        actor = *loop.block_on(platform::runtime::spawn<AddressBookActor>(
            loop, platform::runtime::Parent::none(), std::move(store)));
        book.emplace(*actor);
    }

    template <typename T> T run(Task<T> task) { return loop.block_on(std::move(task)); }

    /// The next item of a subscription.
    template <typename V> WatcherUpdate<V> next(Subscription<V>& subscription) {
        auto item = run(subscription.receive());
        EXPECT_TRUE(item) << "the subscription ended";
        return *std::move(item);
    }

    platform::runtime::ActorSpawner loop;
    std::optional<platform::runtime::ActorRef<AddressBookActor>> actor;
    std::optional<AddressBook> book;
};

TEST_F(AddressBookTest, UnknownNodesAreNoneNotErrors) {
    // The star takes the value out of a successful result; what remains is an optional without a
    // record.
    EXPECT_EQ(*run(book->node_info(node)), std::nullopt);
    EXPECT_TRUE(run(book->node_infos_by_topics({core::Topic({1})}))->empty());
    // These two go to the actor as plain messages. For an unknown node the answers are false,
    // nothing removed, and 0, nothing purged.
    EXPECT_EQ(*run(actor->call(AddressBookActor::RemoveNodeInfo{node, {}})), false);
    EXPECT_EQ(*run(actor->call(AddressBookActor::PurgeStaleNodeInfos{std::chrono::seconds(1), {}})),
              0u);
}

TEST_F(AddressBookTest, TransportInformationMergesAndWatchersHearOfRealChanges) {
    // With false the subscription begins with the current state, here that there is no record.
    auto subscription = *run(book->watch_node_info(node, false));
    const auto first = next(subscription);
    EXPECT_EQ(first.value, std::nullopt);
    // Two optionals inside each other: the outer one says that a difference is given, the inner
    // one that it holds no record. For the next item the outer one is empty.
    ASSERT_TRUE(first.difference);
    EXPECT_EQ(*first.difference, std::nullopt);

    EXPECT_EQ(run(book->insert_transport_info(node, signed_info(10))), true);
    const auto created = next(subscription);
    ASSERT_TRUE(created.value);
    EXPECT_FALSE(created.value->bootstrap);
    EXPECT_FALSE(created.difference);

    // The answer tells whether the information was taken: true for stamps 10 and 11, false for a
    // second 10.
    EXPECT_EQ(run(book->insert_transport_info(node, signed_info(10))), false); // not newer
    (void)book->report_connection(node, true);
    (void)book->report_connection(node, true);
    EXPECT_EQ(run(book->insert_transport_info(node, signed_info(11))), true);
    // The equal insert sent nothing, the reports send nothing: the next item is the newer one,
    // and it carries the counters the reports left.
    const auto newer = next(subscription);
    // Had the equal insert or a report sent an item, this would still read stamp 10.
    EXPECT_EQ(newer.value->transports->timestamp(), (core::HybridTimestamp{11, 0}));
    // Passing true counts a failure, so two reports leave 2. They were queued before the insert
    // that sent this item.
    EXPECT_EQ(newer.value->metrics.failed_connections, 2u);
}

TEST_F(AddressBookTest, RefusedInformationStoresNothing) {
    // Signed by nobody and naming the other node's endpoint: the answer is the mismatch, not the
    // missing signature.
    const addrs::TransportInfo foreign =
        addrs::UnsignedTransportInfo{{1, 0}, {{endpoint_of(other_key)}}};
    EXPECT_EQ(error_of(run(book->insert_transport_info(node, foreign))),
              "node id of given transport info does not match");
    auto forged = std::get<addrs::AuthenticatedTransportInfo>(signed_info(5));
    // Changed after signing. The signature covers the timestamp, so it no longer fits.
    forged.timestamp.counter = 1;
    EXPECT_EQ(error_of(run(book->insert_transport_info(node, forged))),
              "missing or invalid signature");
    auto record = addrs::NodeInfo::new_node(node);
    record.transports = foreign;
    EXPECT_EQ(error_of(run(book->insert_node_info(record))),
              "node id of given transport info does not match");
    // None of the three refused inserts left a record behind, not even an empty one.
    EXPECT_EQ(*run(book->node_info(node)), std::nullopt);
}

TEST_F(AddressBookTest, InsertingAWholeRecordReplacesEverything) {
    auto record = addrs::NodeInfo::new_node(node);
    (void)record.update_transports(signed_info(20));
    // Gives the first record a counter that the second lacks, so the final comparison also shows
    // that metrics are not merged.
    record.metrics.count_success(99);
    EXPECT_EQ(run(book->insert_node_info(record)), true);
    auto older = addrs::NodeInfo::new_node(node);
    (void)older.update_transports(signed_info(3));
    // Stamp 3 replaces stamp 20: unlike insert_transport_info, a whole record is not compared by
    // age. The answer false says that a record was already there, not that this one was refused.
    EXPECT_EQ(run(book->insert_node_info(older)), false);
    EXPECT_EQ(*run(book->node_info(node)), older);
}

TEST_F(AddressBookTest, TopicChangesReachTheWatchersOfTheNewSetAndOfTheNode) {
    const core::Topic board({7}), chat({8});
    (void)run(book->insert_node_info(addrs::NodeInfo::new_node(node)));
    // With true no initial item is sent, so the first item of `members` is the node joining.
    // `topics` is opened with false and starts with the empty set, which the next line takes away.
    auto members = *run(book->watch_topic(board, true));
    auto topics = *run(book->watch_node_topics(node, false));
    EXPECT_TRUE(next(topics).value.empty());

    (void)book->add_topic(node, board);
    (void)book->add_topic(node, board); // already there: nothing written, nobody told
    (void)book->set_topics(node, {board, chat});
    (void)book->set_topics(node, {board, chat}); // the same set: no difference, no item
    (void)book->remove_topic(node, board);
    (void)book->remove_topic(node, chat);
    // The six changes above were queued without waiting. This query is awaited behind them, so
    // they have been handled when it returns, and it finds the node in neither topic.
    EXPECT_EQ(*run(book->node_infos_by_topics({board, chat})), std::vector<addrs::NodeInfo>{});

    const auto joined = next(members);
    EXPECT_EQ(joined.value, (std::set<core::VerifyingKey>{node}));
    EXPECT_EQ(*joined.difference, (std::set<core::VerifyingKey>{node}));
    struct Step {
        std::set<core::Topic> value;
        // What joined or left, without saying which: from {board, chat} to {chat} the difference
        // is {board}.
        std::set<core::Topic> difference;
    };
    // Six calls, four items: the repeated add_topic and the repeated set_topics sent none.
    const Step steps[] = {
        {{board}, {board}}, {{board, chat}, {chat}}, {{chat}, {board}}, {{}, {chat}}};
    for (const auto& step : steps) {
        const auto item = next(topics);
        EXPECT_EQ(item.value, step.value);
        EXPECT_EQ(*item.difference, step.difference);
    }
    // The topic's watchers are not refreshed by the node leaving it: the set of the node's new
    // topics does not hold it. The next refresh, by another node joining, shows both changes.
    (void)run(book->insert_node_info(addrs::NodeInfo::new_node(other)));
    (void)book->add_topic(other, board);
    const auto later = next(members);
    EXPECT_EQ(later.value, (std::set<core::VerifyingKey>{other}));
    // Measured against the last set these watchers were sent, {node}: one left and one joined, so
    // both are in it.
    EXPECT_EQ(*later.difference, (std::set<core::VerifyingKey>{node, other}));
}

TEST_F(AddressBookTest, AStoreFailureIsAnsweredAndTheActorGoesOn) {
    // Replaces the actor that SetUp() started.
    start({.run_migrations = false}); // every statement fails: no tables
    const std::string missing =
        "error returned from database: (code: 1) no such table: node_infos_v1";
    EXPECT_EQ(error_of(run(book->node_info(node))), missing);
    EXPECT_EQ(error_of(run(book->insert_transport_info(node, signed_info(1)))), missing);
    // This answer, after two failed calls, shows that the actor still runs.
    EXPECT_TRUE(run(book->discovery_query()));
}

TEST_F(AddressBookTest, CallsToAnEndedActorFailAsMessaging) {
    // Waits for the end, so that neither call below can still be taken by the running actor.
    run(actor->stop_and_wait());
    // This call reports the failure at once, the next one through its task, both with the same
    // text.
    EXPECT_EQ(error_of(book->report_connection(node, false)),
              "Messaging failed to enqueue the message to the specified actor, the actor is likely "
              "terminated");
    EXPECT_EQ(error_of(run(book->node_info(node))),
              "Messaging failed to enqueue the message to the specified actor, the actor is likely "
              "terminated");
}

} // namespace
} // namespace corvane::net
