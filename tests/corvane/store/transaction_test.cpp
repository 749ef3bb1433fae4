#include "store_fixture.hpp"

#include <future>
#include <gtest/gtest.h>

namespace corvane::store {
namespace {

class TransactionTest : public StoreTest {
protected:
    bool stored(const core::Operation& operation) {
        return *await(
            store.on_pool([&](StoreConnection& c) { return c.has_operation(operation.hash); }));
    }
};

TEST_F(TransactionTest, FailedOrAbandonedWorkLeavesNothingAndFreesThePermit) {
    const auto first = log.next();
    const auto failed = await(store.transaction([&](Transaction& tx) -> StoreResult<void> {
        if (auto inserted = tx.insert_operation(first); !inserted)
            return inserted;
        return std::unexpected(sqlite_error::TransactionMissing{}); // any failure of the work
    }));
    EXPECT_FALSE(failed);
    const auto abandoned = await(store.transaction([&](Transaction& tx) {
        auto inserted = tx.insert_operation(first);
        tx.abandon();
        return inserted;
    }));
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(stored(first));
    // The permit came back both times, or this would wait for ever.
    store_operations({first});
    EXPECT_TRUE(stored(first));
}

TEST_F(TransactionTest, PoolReadsSeeOnlyCommittedWrites) {
    const auto operation = log.next();
    std::promise<void> inserted;
    std::promise<void> looked;
    platform::runtime::ActorSpawner writer_loop;
    auto writing = std::async(std::launch::async, [&] {
        return writer_loop.block_on(store.transaction([&](Transaction& tx) {
            auto done = tx.insert_operation(operation);
            inserted.set_value();
            looked.get_future().wait(); // hold the transaction open until the reader has looked
            return done;
        }));
    });
    inserted.get_future().wait();
    EXPECT_FALSE(stored(operation));
    looked.set_value();
    EXPECT_TRUE(writing.get());
    EXPECT_TRUE(stored(operation));
}

// Reads the log's height and writes the operation after it, in one transaction.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<StoreResult<void>>
write_after_latest(SqliteStore& store, const test_support::LogWriter& log,
                   const std::vector<core::Operation>& operations, std::atomic<std::size_t>& next) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_return co_await store.transaction([&](Transaction& tx) -> StoreResult<void> {
        auto latest = tx.latest_operation(log.author().verifying_key(), log.log_id());
        if (!latest)
            return std::unexpected(latest.error());
        const std::size_t index = *latest ? (*latest)->header.seq_num + 1 : 0;
        ++next;
        return tx.insert_operation(operations[index]);
    });
}

TEST_F(TransactionTest, TransactionsRunOneAtATime) {
    // Ten tasks on two loops each read the height and write the next operation; if two ever
    // overlapped, both would write the same sequence number and one would be missing.
    std::vector<core::Operation> operations;
    for (int i = 0; i < 10; ++i)
        operations.push_back(log.next());
    std::atomic<std::size_t> next{0};
    auto write_next = [&] { return write_after_latest(store, log, operations, next); };
    platform::runtime::ActorSpawner other_loop;
    auto other = std::async(std::launch::async, [&] {
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(other_loop.block_on(write_next()));
    });
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(await(write_next()));
    other.get();
    for (const auto& operation : operations)
        EXPECT_TRUE(stored(operation));
}

TEST_F(TransactionTest, AHandleKeptPastItsTransactionRunsNothing) {
    std::optional<Transaction> kept;
    ASSERT_TRUE(await(store.transaction([&](Transaction& tx) -> StoreResult<void> {
        kept = tx;
        return {};
    })));
    const auto late = kept->upsert_cursor({"late", {}});
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message(), "tried to interact with inexistant transaction");
    EXPECT_TRUE(raw_connection()->query("SELECT 1 FROM cursors_v1")->empty());
}

} // namespace
} // namespace corvane::store
