#include "corvane/node/processor/pipeline.hpp"
#include "corvane/stream/processors/ingest_processor.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/runtime/task_handle.hpp"
#include "platform/runtime/time.hpp"
#include "platform/sql/connection.hpp"
#include "support/operations.hpp"
#include "support/temp_dir.hpp"

#include <future>
#include <gtest/gtest.h>

namespace corvane::node {
namespace {

using platform::runtime::Task;
using stream::ProcessedRecord;
using test_support::LogWriter;

// Only keeps a broken run from hanging; every wait here ends as soon as its condition holds.
constexpr auto patience = std::chrono::seconds(30);

/// What a finished record says, in one line: each stage's outcome.
std::string outcomes(const ProcessedRecord& record) {
    std::string ingest = std::visit(
        [](const auto& outcome) -> std::string {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, stream::ingest_outcome::Completed>)
                return outcome.newly_stored ? "stored" : "known";
            else if constexpr (std::is_same_v<T, stream::ingest_outcome::Failed>)
                return outcome.error.message();
            else
                return "unprocessed";
        },
        record.ingest_outcome());
    std::string prune = std::visit(
        [](const auto& outcome) -> std::string {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, stream::prune_outcome::Completed>)
                return outcome.deleted ? "deleted " + std::to_string(*outcome.deleted) : "none";
            else if constexpr (std::is_same_v<T, stream::prune_outcome::Failed>)
                return outcome.error;
            else
                return "unprocessed";
        },
        record.prune_outcome());
    return ingest + ", " + prune;
}

/// Holds the store's one transaction until released, so that records stop in the ingest stage.
class TransactionHold {
public:
    TransactionHold(store::SqliteStore store, platform::runtime::Loop& loop) {
        std::promise<void> holding;
        held_ = platform::runtime::TaskHandle::spawn(
            loop.executor(),
            [](store::SqliteStore on, std::future<void> until,
               std::promise<void>* started) -> Task<void> {
                (void)co_await on.transaction([&](store::Transaction&) -> store::StoreResult<void> {
                    started->set_value();
                    until.wait();
                    return {};
                });
            }(std::move(store), release_.get_future(), &holding));
        holding.get_future().wait();
    }
    TransactionHold(const TransactionHold&) = delete;
    TransactionHold& operator=(const TransactionHold&) = delete;
    ~TransactionHold() { release(); }

    void release() {
        if (!released_)
            release_.set_value();
        released_ = true;
    }

private:
    std::promise<void> release_;
    bool released_ = false;
    std::optional<platform::runtime::TaskHandle> held_;
};

class PipelineTest : public testing::Test {
protected:
    std::string process(const core::Operation& operation) {
        auto done = loop.block_on(pipeline.process(ProcessedRecord(operation, log.topic())));
        if (!done)
            return done.error().message();
        return outcomes(*done);
    }

    std::int64_t stored_count() {
        auto connection =
            *platform::sql::Connection::open({dir.file("node.db"), false, false, false});
        return *connection->query("SELECT count(*) FROM operations_v1")->front().integer(0);
    }

    test_support::TempDir dir;
    store::SqliteStore store = *store::SqliteStore::open({.url = dir.file("node.db")});
    platform::runtime::ActorSpawner loop;
    std::shared_ptr<PendingResults> pending = std::make_shared<PendingResults>();
    Pipeline pipeline = Pipeline::spawn(store, pending, {.verification_threads = 2});
    LogWriter log{core::SigningKey::from_seed({1}), core::Topic({7})};
};

TEST_F(PipelineTest, EachRecordComesBackWithWhatBothStagesDid) {
    std::vector<core::Operation> ops;
    for (int i = 0; i < 8; ++i)
        ops.push_back(log.next("a stroke"));
    auto forged = ops[1];
    forged.header.timestamp += 1; // the signature no longer covers the header

    EXPECT_EQ(process(ops[0]), "stored, none");
    EXPECT_EQ(process(ops[0]), "known, none");
    EXPECT_EQ(process(forged), "signature does not match claimed public key, none");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(process(ops[i]), "stored, none");
    EXPECT_EQ(process(ops[6]), "expected sequence number 5 but found 6, none");
    EXPECT_EQ(pending->size(), 0u) << "every entry goes with its delivery";
}

TEST_F(PipelineTest, APruningOperationDeletesTheLogBeforeItOnceAndStaysItself) {
    std::vector<core::Operation> ops;
    for (int i = 0; i < 8; ++i) {
        ops.push_back(log.next("before"));
        ASSERT_EQ(process(ops.back()), "stored, none");
    }
    LogWriter other{core::SigningKey::from_seed({2}), log.topic()};
    ASSERT_EQ(process(other.next("another author")), "stored, none");
    // A pruning operation at 5 need not follow the log's head: it is stored unchecked.
    auto header = ops[5].header;
    header.extensions.prune_flag = true;
    const auto prune = log.sign(header, ops[5].body);

    EXPECT_EQ(process(prune), "stored, deleted 5");
    EXPECT_EQ(process(prune), "known, deleted 0") << "a second arrival prunes again, finding none";
    EXPECT_EQ(stored_count(), 5) << "5 to 7, the pruning one and the other author's stay";
}

TEST_F(PipelineTest, HandOffsOfOneHashWhileItIsProcessedShareTheFirstResult) {
    const auto op = log.next("twice");
    TransactionHold hold(store, loop); // keeps the first record inside the ingest stage

    platform::runtime::ActorSpawner other;
    auto first = std::async([&] { return other.block_on(pipeline.process({op, log.topic()})); });
    auto second = std::async([&] { return loop.block_on(pipeline.process({op, log.topic()})); });
    while (pending->hand_offs(op.hash) < 2) // both enter before either can be delivered
        std::this_thread::yield();
    hold.release();
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a && b);
    // One shared entry, so both see the record that stored it; had the second hand-off missed
    // it, it would be waiting still for the second record, which finds no entry and is dropped.
    EXPECT_EQ(outcomes(*a), "stored, none");
    EXPECT_EQ(outcomes(*b), "stored, none");
    EXPECT_EQ(pending->size(), 0u);
}

TEST_F(PipelineTest, BatchesJoinedInOneTransactionKeepEachOutcomeInItsPlace) {
    // Five batches of one log wait behind the held transaction, so that the store stage joins
    // those that queue up behind the first; a forged operation sits in the fourth, and two
    // operations come twice, once in an earlier transaction, once in the same one.
    std::vector<core::Operation> ops;
    for (int i = 0; i < 300; ++i)
        ops.push_back(log.next("joined"));
    auto forged = ops[250];
    forged.header.timestamp += 1;
    forged.hash = forged.header.compute_hash(); // a hash of its own, so no hand-off shares it
    std::vector<ProcessedRecord> records;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        records.emplace_back(ops[i], log.topic());
        expected.emplace_back("stored, none");
        const auto again = i == 200 ? 10 : i == 160 ? 150 : ops.size();
        if (again < ops.size()) {
            records.emplace_back(ops[again], log.topic());
            expected.emplace_back("stored, none"); // shares the first hand-off's result
        }
        if (i == 250) {
            records.emplace_back(forged, log.topic());
            expected.emplace_back("signature does not match claimed public key, none");
        }
    }
    TransactionHold hold(store, loop);
    platform::runtime::ActorSpawner other;
    auto handed =
        std::async([&] { return other.block_on(pipeline.process_all(std::move(records))); });
    while (pending->size() < ops.size() + 1 || pipeline.queued() > 0)
        std::this_thread::yield();
    hold.release();

    auto results = handed.get();
    ASSERT_TRUE(results);
    std::vector<std::string> texts;
    for (const auto& record : *results)
        texts.push_back(outcomes(record));
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(stored_count(), static_cast<std::int64_t>(ops.size()));
    EXPECT_EQ(pending->size(), 0u);
}

/// Hands `records` in at once, each as a task of its own, and waits for all.
Task<std::size_t> hand_in_together(Pipeline pipeline, std::vector<ProcessedRecord> records) {
    std::vector<platform::runtime::TaskHandle> tasks;
    auto done = std::make_shared<std::size_t>(0);
    const auto executor = co_await boost::asio::this_coro::executor;
    for (auto& record : records) {
        tasks.push_back(platform::runtime::TaskHandle::spawn(
            executor,
            [](Pipeline to, ProcessedRecord one, std::shared_ptr<std::size_t> count) -> Task<void> {
                if (co_await to.process(std::move(one)))
                    ++*count;
            }(pipeline, std::move(record), done)));
    }
    for (const auto& task : tasks)
        co_await task.join();
    co_return *done;
}

TEST_F(PipelineTest, NoHandOffMissesItsResultWhenThePipelineAnswersAtOnce) {
    // Operations the store holds come back after one look-up, racing the hand-off's own wait;
    // a lost wake-up would leave a task waiting, and the bound below would end the test.
    std::vector<core::Operation> ops;
    for (int i = 0; i < 50; ++i)
        ops.push_back(log.next("known"));
    for (const auto& op : ops)
        ASSERT_EQ(process(op), "stored, none");
    for (int round = 0; round < 40; ++round) {
        std::vector<ProcessedRecord> records;
        for (const auto& op : ops)
            records.emplace_back(op, log.topic());
        auto finished = loop.block_on(platform::runtime::with_timeout(
            hand_in_together(pipeline, std::move(records)), patience));
        ASSERT_TRUE(finished) << "a hand-off lost its result in round " << round;
        ASSERT_EQ(*finished, ops.size());
    }
    EXPECT_EQ(pending->size(), 0u);
}

/// The first operation of a log of its own for each of `count` authors: records that hand-offs
/// at once may deliver in any order.
std::vector<ProcessedRecord> first_of_many_logs(int count, const core::Topic& topic) {
    std::vector<ProcessedRecord> records;
    for (int i = 0; i < count; ++i) {
        LogWriter author{core::SigningKey::from_seed({static_cast<platform::Byte>(i),
                                                      static_cast<platform::Byte>(i >> 8), 3}),
                         topic};
        records.emplace_back(author.next("many"), topic);
    }
    return records;
}

TEST_F(PipelineTest, SendersBeyondAFullQueueWaitForRoomAndNoneIsDropped) {
    // The stages take at most so many batches before they stop at the held transaction (one in
    // each of the first two steps of the ingest, one in the queue between them, those waiting for
    // the store, and those it joins into the held one): past those and a full queue, at least 80
    // senders wait for room.
    constexpr std::size_t senders = (3 + Pipeline::store_queue_batches + Pipeline::joined_batches) *
                                        stream::IngestProcessor::batch_size +
                                    Pipeline::queue_capacity + 80;
    auto records = first_of_many_logs(static_cast<int>(senders), log.topic());
    TransactionHold hold(store, loop);
    platform::runtime::ActorSpawner other;
    auto handed =
        std::async([&] { return other.block_on(hand_in_together(pipeline, std::move(records))); });
    // Every sender has entered its hash, and the queue holds as many records as it has room for.
    while (pending->size() < senders || pipeline.queued() < Pipeline::queue_capacity)
        std::this_thread::yield();
    EXPECT_EQ(pipeline.queued(), Pipeline::queue_capacity);
    EXPECT_EQ(stored_count(), 0) << "nothing got past the held transaction";

    hold.release();
    EXPECT_EQ(handed.get(), senders) << "each waiting sender got in as the pipeline took records";
    EXPECT_EQ(pipeline.queued(), 0u);
    EXPECT_EQ(stored_count(), static_cast<std::int64_t>(senders));
}

TEST_F(PipelineTest, ReleasingThePipelineFinishesWhatItHolds) {
    auto handed = loop.block_on(hand_in_together(pipeline, first_of_many_logs(300, log.topic())));
    EXPECT_EQ(handed, 300u);
    pipeline = Pipeline::spawn(store, pending); // the first one's thread ends here
    EXPECT_EQ(stored_count(), 300);
}

} // namespace
} // namespace corvane::node
