// A topic stream's run task alone, over a store of its own, with every queue its stream's handle
// and sync intake would hold in the test's hands: what it acknowledges when nobody receives any
// longer, and after a replay that did not finish.

#include "corvane/node/forge.hpp"
#include "corvane/node/processor/pending_results.hpp"
#include "corvane/node/streams/stream_run.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/connection.hpp"
#include "support/operations.hpp"
#include "support/stored_operations.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace corvane::node::streams {
namespace {

namespace rt = platform::runtime;

const core::Topic topic({0x31});
const platform::Bytes message = {'m'};

/// The next operation of `log` with a client's message as its body.
core::Operation with_message(test_support::LogWriter& log) {
    const auto body = message_body(message);
    return log.next(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

/// How an operation reaches the run task.
enum class Arrival { Published, Synced };

/// One stream's run task over a store of its own, with the sending ends of its queues and its
/// delivery queue's receiving end held here.
class RunUnderTest {
public:
    RunUnderTest() {
        auto [delivery, deliveries] =
            rt::make_bounded_queue<StreamItem>(TopicStream::delivery_capacity);
        auto [synced, synced_receiver] =
            rt::make_bounded_queue<SyncedItem>(TopicStream::delivery_capacity);
        auto [local, local_receiver] =
            rt::make_bounded_queue<LocalOperation>(TopicStream::local_operation_capacity);
        // Nobody imports: the queue closes as its sender goes.
        auto imports = rt::make_bounded_queue<ImportRequest>(TopicStream::import_capacity);
        deliveries_.emplace(std::move(deliveries));
        synced_.emplace(std::move(synced));
        local_.emplace(std::move(local));
        state_.emplace(StreamRun::State{acked, store, std::move(delivery), pipeline,
                                        std::move(synced_receiver), std::make_shared<SyncBacklog>(),
                                        std::move(local_receiver), std::move(imports.second), topic,
                                        ReplayPlan{}, true});
    }
    ~RunUnderTest() {
        if (run_) {
            run_->abort();
            loop.block_on(run_->join());
        }
    }

    /// Starts the run task with `plan` to replay.
    void start(ReplayPlan plan) {
        state_->plan = std::move(plan);
        run_.emplace(rt::TaskHandle::spawn(
            loop.executor(), StreamRun::run(std::make_unique<StreamRun>(*std::move(state_)))));
    }

    /// Hands `operation` to the run task as this node's own publish does (which waits for the
    /// processed record) or as the sync intake does (which stores it first).
    void hand_in(Arrival arrival, core::Operation operation) {
        if (arrival == Arrival::Published) {
            auto [reply, answer] = rt::make_oneshot<stream::ProcessedRecord>();
            ASSERT_TRUE(loop.block_on(
                local_->send(LocalOperation{std::move(operation), message, std::move(reply)})));
            ASSERT_TRUE(loop.block_on(answer.receive())) << "the run task never answered";
            return;
        }
        auto processed = process(std::move(operation));
        ASSERT_FALSE(processed.is_failed());
        pass_on(std::move(processed));
    }

    /// What the pipeline makes of `operation`.
    stream::ProcessedRecord process(core::Operation operation) {
        auto processed =
            loop.block_on(pipeline.process(stream::ProcessedRecord(std::move(operation), topic)));
        EXPECT_TRUE(processed);
        return *std::move(processed);
    }
    /// Hands a processed record to the run task as the sync intake does.
    void pass_on(stream::ProcessedRecord record) {
        source::SyncSession session{core::SigningKey::from_seed({0x77}).verifying_key()};
        ASSERT_TRUE(
            loop.block_on(synced_->send(SyncedOperation{std::move(record), std::move(session)})));
    }

    StreamItem next() {
        auto item = loop.block_on(deliveries_->receive());
        EXPECT_TRUE(item) << "the run task delivers nothing more";
        return item ? *std::move(item) : StreamItem(stream_event::ReplayEnded{});
    }
    /// The client goes: the delivery queue closes.
    void drop_receiver() { deliveries_.reset(); }
    /// The topic's sync ends, and with it the run task once it has served what it was given.
    void end_sync() {
        synced_.reset();
        loop.block_on(run_->join());
        run_.reset();
    }

    /// The cursor's position of `log`, none when it holds no position.
    std::optional<std::uint64_t> position(const test_support::LogWriter& log) {
        auto cursor = loop.block_on(acked.load_cursor());
        EXPECT_TRUE(cursor);
        const auto logs = cursor->state.find(log.author().verifying_key());
        if (logs == cursor->state.end() || !logs->second.contains(log.log_id()))
            return std::nullopt;
        return logs->second.at(log.log_id());
    }
    /// The latest stored sequence number of `log`.
    std::optional<std::uint64_t> height(const test_support::LogWriter& log) {
        auto heights = loop.block_on(store.on_pool([&log](store::StoreConnection& connection) {
            return connection.get_log_heights(log.author().verifying_key(),
                                              std::span(&log.log_id(), 1));
        }));
        if (!heights || heights->empty())
            return std::nullopt;
        return heights->begin()->second;
    }

    test_support::TempDir dir;
    store::SqliteStore store = *store::SqliteStore::open({.url = dir.file("node.db")});
    rt::ActorSpawner loop;
    Pipeline pipeline = Pipeline::spawn(store, std::make_shared<PendingResults>());
    AckedStream acked{topic, store};

private:
    std::optional<rt::QueueReceiver<StreamItem>> deliveries_;
    std::optional<rt::QueueSender<SyncedItem>> synced_;
    std::optional<rt::QueueSender<LocalOperation>> local_;
    std::optional<StreamRun::State> state_;
    std::optional<rt::TaskHandle> run_;
};

TEST(StreamRun, OnceNobodyReceivesWhatArrivesIsStoredAndTheCursorStaysAtWhatWasReceived) {
    for (const auto arrival : {Arrival::Published, Arrival::Synced}) {
        SCOPED_TRACE(arrival == Arrival::Published ? "published here" : "synced");
        RunUnderTest run;
        run.start({});
        test_support::LogWriter log(core::SigningKey::from_seed({3}), topic);
        run.hand_in(arrival, with_message(log));
        ASSERT_TRUE(std::holds_alternative<stream_item::Processed>(run.next()));
        EXPECT_EQ(run.position(log), 0u) << "what was delivered was acknowledged";

        run.drop_receiver();
        for (int i = 0; i < 2; ++i)
            run.hand_in(arrival, with_message(log));
        run.end_sync();
        EXPECT_EQ(run.height(log), 2u);
        EXPECT_EQ(run.position(log), 0u) << "acknowledged what nobody received";
    }
}

TEST(StreamRun, SyncedOperationsThatFailedAmongOthersAreReportedInTheirPlaceAndNotAcknowledged) {
    RunUnderTest run;
    test_support::LogWriter good(core::SigningKey::from_seed({3}), topic);
    test_support::LogWriter gapped(core::SigningKey::from_seed({4}), topic);
    (void)with_message(gapped); // never arrives, so the next one of its log cannot be stored
    std::vector<stream::ProcessedRecord> records;
    records.push_back(run.process(with_message(good)));
    records.push_back(run.process(with_message(gapped)));
    records.push_back(run.process(with_message(good)));
    ASSERT_TRUE(records[1].is_failed());
    // Queued before the run task starts, so that it takes them together.
    for (auto& record : records)
        run.pass_on(std::move(record));
    run.start({});

    EXPECT_TRUE(std::holds_alternative<stream_item::Processed>(run.next()));
    EXPECT_TRUE(std::holds_alternative<stream_item::ProcessingFailed>(run.next()));
    EXPECT_TRUE(std::holds_alternative<stream_item::Processed>(run.next()));
    EXPECT_EQ(run.position(good), 1u);
    EXPECT_EQ(run.position(gapped), std::nullopt);
}

TEST(StreamRun, AfterAReplayFailedTheLogItDidNotFinishIsNotAcknowledgedPastWhereItStopped) {
    RunUnderTest run;
    // The replay goes in author order; the failing log comes second, so that the first is
    // replayed to its end before the failure.
    const auto key = [](platform::Byte seed) { return core::SigningKey::from_seed({seed}); };
    const bool one_first = key(1).verifying_key() < key(2).verifying_key();
    test_support::LogWriter whole(key(one_first ? 1 : 2), topic);
    test_support::LogWriter broken(key(one_first ? 2 : 1), topic);
    std::vector<core::Operation> operations;
    for (auto* log : {&whole, &broken}) {
        for (int i = 0; i < 3; ++i)
            operations.push_back(with_message(*log));
    }
    ASSERT_TRUE(test_support::store_in_topic(run.store, operations, topic, run.loop));
    // The middle one of the broken log's unacknowledged operations no longer decodes.
    {
        auto connection =
            *platform::sql::Connection::open({run.dir.file("node.db"), false, false, false});
        const platform::sql::Value params[] = {platform::Bytes{0xff}, operations[4].hash.to_hex()};
        ASSERT_TRUE(
            connection->query("UPDATE operations_v1 SET header = ? WHERE hash = ?", params));
    }
    const store::Cursor given{topic.to_hex(),
                              {{broken.author().verifying_key(), {{broken.log_id(), 0}}}}};
    auto plan = run.loop.block_on(run.acked.prepare(stream_from::Cursor{given}));
    ASSERT_TRUE(plan);
    run.start(*std::move(plan));

    EXPECT_EQ(std::get<stream_event::ReplayStarted>(run.next()).total_operations, 5u);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(std::holds_alternative<stream_item::Processed>(run.next())) << i;
    auto failed = run.next();
    ASSERT_TRUE(std::holds_alternative<stream_item::ReplayFailed>(failed));
    EXPECT_TRUE(std::get<stream_item::ReplayFailed>(failed).error->is<replay_error::Store>());

    // Later operations of both logs, delivered after what the policy acknowledges of them.
    for (auto* log : {&broken, &whole}) {
        run.hand_in(Arrival::Published, with_message(*log));
        ASSERT_TRUE(std::holds_alternative<stream_item::Processed>(run.next()));
    }
    EXPECT_EQ(run.position(whole), 3u);
    EXPECT_EQ(run.position(broken), 0u) << "moved past operations that were never replayed";
}

} // namespace
} // namespace corvane::node::streams
