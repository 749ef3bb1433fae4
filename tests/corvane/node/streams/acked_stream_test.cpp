/*
 * Checks how an acknowledged stream turns its stored cursor and the stored operations into a
 * replay plan, and how acknowledgements move that cursor. Forges put operations into the store,
 * prepare picks or replaces the cursor and returns what is still unacknowledged for each author
 * and log, and ack raises the position of one log. The tests read the cursor table through a
 * connection of their own, so they see what was really written and not what a stream may hold in
 * memory.
 */
#include "corvane/core/topic_log.hpp"
#include "corvane/node/forge.hpp"
#include "corvane/node/streams/acked_stream.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/connection.hpp"
#include "support/temp_dir.hpp"

#include <future>
#include <gtest/gtest.h>

namespace corvane::node::streams {
namespace {

using platform::runtime::Task;

// Fixture with one store shared by two authors and one stream. Members are built in the order they
// are declared, and that order matters: the store needs the directory, the forges and the stream
// need the store, and the log id needs the topic. Destruction runs backwards, so the directory
// goes last.
class AckedStreamTest : public testing::Test {
protected:
    // Creating an operation through the forge also stores it. Sequence numbers count from 0 for
    // each author, which the expected plans below rely on.
    core::Operation store_operation(const Forge& by, std::string_view message = "m") {
        auto made = loop.block_on(by.create_operation(topic, core::topic_log_id(topic),
                                                      message_body(platform::as_bytes(message)),
                                                      topic_extensions(topic, false)));
        EXPECT_TRUE(made) << made.error().message();
        return *made;
    }
    /// The stored cursor rows as (name, decoded cursor).
    std::vector<store::Cursor> stored_cursors() {
        auto connection =
            *platform::sql::Connection::open({dir.file("node.db"), false, false, false});
        auto rows = connection->query("SELECT cursor FROM cursors_v1");
        std::vector<store::Cursor> cursors;
        for (const auto& row : *rows)
            cursors.push_back(*store::Cursor::decode(*row.blob(0)));
        return cursors;
    }
    // Stores raw bytes under the topic's hex form, the name the stream looks its cursor up by, so
    // that a test can plant a row no encoder would write.
    void write_raw_cursor(platform::ByteView blob) {
        auto connection =
            *platform::sql::Connection::open({dir.file("node.db"), false, false, false});
        const platform::sql::Value params[] = {topic.to_hex(),
                                               platform::Bytes(blob.begin(), blob.end())};
        ASSERT_TRUE(
            connection->query("INSERT INTO cursors_v1 (name, cursor) VALUES (?, ?)", params));
    }
    ReplayPlan prepare(StreamFrom from) {
        auto plan = loop.block_on(stream.prepare(std::move(from)));
        EXPECT_TRUE(plan) << plan.error().message();
        // A failed prepare is already reported above; the empty plan only lets the test run on
        // without reading a missing value.
        return plan.value_or(ReplayPlan{});
    }

    test_support::TempDir dir;
    store::SqliteStore store = *store::SqliteStore::open({.url = dir.file("node.db")});
    platform::runtime::ActorSpawner loop;
    Forge alice{core::SigningKey::from_seed({1}), store};
    Forge bob{core::SigningKey::from_seed({2}), store};
    core::Topic topic{{8}};
    core::LogId log_id = core::topic_log_id(topic);
    AckedStream stream{topic, store};
};

TEST_F(AckedStreamTest, FrontierWithoutCursorPlansEveryLogFromItsStartAndWritesNothing) {
    store_operation(alice);
    store_operation(alice);
    store_operation(bob);
    const auto plan = prepare(stream_from::Frontier{});
    // A range holds the last acknowledged number, or none, and the last stored one. Alice's 0 and
    // 1 give {none, 1}, Bob's single operation gives {none, 0}: three operations in all.
    const ReplayPlan expected{{alice.author(), {{log_id, {std::nullopt, 1}}}},
                              {bob.author(), {{log_id, {std::nullopt, 0}}}}};
    EXPECT_EQ(plan, expected);
    EXPECT_EQ(planned_operations(plan), 3u);
    EXPECT_TRUE(stored_cursors().empty());
}

TEST_F(AckedStreamTest, StartWritesAnEmptyCursorEvenForAnEmptyTopicAndResetsAnOldOne) {
    EXPECT_TRUE(prepare(stream_from::Start{}).empty());
    // The row exists although there is nothing to replay: Start writes its empty cursor in any
    // case.
    EXPECT_EQ(stored_cursors(), (std::vector{store::Cursor{topic.to_hex(), {}}}));

    const auto operation = store_operation(alice);
    ASSERT_TRUE(loop.block_on(stream.ack(operation)));
    EXPECT_TRUE(prepare(stream_from::Frontier{}).empty()) << "everything was acknowledged";
    // The same operation that Frontier just left out is planned again, because Start throws the
    // acknowledged position away.
    EXPECT_EQ(planned_operations(prepare(stream_from::Start{})), 1u);
    EXPECT_EQ(stored_cursors(), (std::vector{store::Cursor{topic.to_hex(), {}}}));
}

TEST_F(AckedStreamTest, ACursorOfAnotherNameFailsBeforeAnythingIsWritten) {
    store_operation(alice);
    auto plan = loop.block_on(stream.prepare(stream_from::Cursor{{"elsewhere", {}}}));
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().message(),
              "can't use cursor with different name 'elsewhere' for this stream, expected: " +
                  topic.to_hex());
    // The name is checked before the cursor is stored, so a refused cursor leaves no row behind.
    EXPECT_TRUE(stored_cursors().empty());
}

TEST_F(AckedStreamTest, AGivenCursorIsStoredAndPlansOnlyWhatItHasNotAcknowledged) {
    for (int i = 0; i < 10; ++i)
        store_operation(alice);
    store_operation(bob);
    const core::Topic gone{{9}};
    // Only Alice's entry for this topic leads to work: 5 is acknowledged and 9 is the last stored,
    // so 6, 7, 8 and 9 remain. The log of the other topic, Bob's position past his only operation
    // and the author without operations add nothing to the plan.
    store::Cursor given{topic.to_hex(),
                        {{alice.author(), {{log_id, 5}, {core::topic_log_id(gone), 3}}},
                         {bob.author(), {{log_id, 7}}}, // beyond what the store holds
                         {core::SigningKey::from_seed({5}).verifying_key(), {{log_id, 1}}}}};
    const auto plan = prepare(stream_from::Cursor{given});
    EXPECT_EQ(plan, (ReplayPlan{{alice.author(), {{log_id, {5, 9}}}}}));
    EXPECT_EQ(planned_operations(plan), 4u);
    // The cursor is stored as given, including the entries that planned nothing.
    EXPECT_EQ(stored_cursors(), (std::vector{given}));
}

TEST_F(AckedStreamTest, AnAcknowledgedPositionNeverMovesBack) {
    std::vector<core::Operation> operations;
    for (int i = 0; i < 4; ++i)
        operations.push_back(store_operation(alice));
    ASSERT_TRUE(loop.block_on(stream.ack(operations[3])));
    // Acknowledging 2 after 3 succeeds but changes nothing; it is not an error.
    ASSERT_TRUE(loop.block_on(stream.ack(operations[2])));
    EXPECT_EQ(stored_cursors(),
              (std::vector{store::Cursor{topic.to_hex(), {{alice.author(), {{log_id, 3}}}}}}));
}

TEST_F(AckedStreamTest, AcknowledgementsOfTwoOpeningsOfOneTopicKeepTheHighestPosition) {
    // Two openings have locks of their own; their reads and writes still must not interleave.
    std::vector<core::Operation> operations;
    for (int i = 0; i < 40; ++i)
        operations.push_back(store_operation(alice));
    AckedStream second{topic, store};
    // Takes its arguments by value, so each coroutine owns its stream and its list while the two
    // run on different loops.
    auto ack_all = [](AckedStream acker, std::vector<core::Operation> operations,
                      bool descending) -> Task<void> {
        // One side climbs from 0 to 39 while the other descends from 39. If a write of one fell
        // between the read and the write of the other, a lower position could replace a higher one
        // and the end would not be 39.
        if (descending)
            std::reverse(operations.begin(), operations.end());
        for (const auto& operation : operations)
            EXPECT_TRUE(co_await acker.ack(operation));
    };
    platform::runtime::ActorSpawner other_loop;
    auto upward = std::async([&] { loop.block_on(ack_all(stream, operations, false)); });
    other_loop.block_on(ack_all(second, operations, true));
    // Both sides must be done before the cursor is read.
    upward.get();
    EXPECT_EQ(stored_cursors(),
              (std::vector{store::Cursor{topic.to_hex(), {{alice.author(), {{log_id, 39}}}}}}));
}

TEST_F(AckedStreamTest, AnOperationOfAnotherTopicIsRefusedWithTheStreamsTopic) {
    const core::Topic other{{9}};
    AckedStream elsewhere{other, store};
    const auto operation = store_operation(alice);
    auto acked = loop.block_on(elsewhere.ack(operation));
    ASSERT_FALSE(acked);
    // The message names the topic of the stream, not that of the refused operation.
    EXPECT_EQ(acked.error().message(),
              "can't ack operation which is part of a different topic, expected: " +
                  other.to_hex());
    EXPECT_TRUE(stored_cursors().empty());
}

TEST_F(AckedStreamTest, AStoredCursorThatDoesNotDecodeFailsTheOpeningWithItsReason) {
    // The array ends after its first element, so decoding fails for want of the state vector.
    const platform::Bytes one_element = {0x81, 0x61, 0x61};
    write_raw_cursor(one_element);
    auto plan = loop.block_on(stream.prepare(stream_from::Frontier{}));
    ASSERT_FALSE(plan);
    // A cursor that cannot be decoded counts as a failed store query, and the decoder's reason
    // stays in the message.
    EXPECT_TRUE(plan.error().is<acked_stream_error::StoreQuery>());
    EXPECT_NE(plan.error().message().find("state vector missing"), std::string::npos)
        << plan.error().message();
}

} // namespace
} // namespace corvane::node::streams
