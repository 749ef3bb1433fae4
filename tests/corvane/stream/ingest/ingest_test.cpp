/*
 * Feeds signed operations to the ingest and compares each answer, as text, with the exact outcome
 * expected. A LogWriter supplies a correct chain of operations; a refusal is provoked by changing
 * one of them, by signing it again or deliberately not, or by leaving out its predecessors. The
 * table test fixes which check speaks first when several could. The later tests cover batches,
 * forged hashes, operations verified beforehand and a store failure in the middle of a batch.
 */
#include "corvane/stream/ingest/ingest.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/connection.hpp"
#include "support/operations.hpp"
#include "support/temp_dir.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace corvane::stream {
namespace {

using core::Header;
using core::Operation;
using test_support::LogWriter;

// Folds refusals, store failures and both kinds of success into one string, so that a table can
// list any outcome in a single column.
std::string outcome_text(const IngestResult& result) {
    if (!result)
        return result.error().message();
    return *result == Ingested::Stored ? "stored" : "already stored";
}

class IngestTest : public testing::Test {
protected:
    // Without a log id the item is filed under the fixture's own log, whoever signed the
    // operation. The prune argument belongs to the item and is separate from the flag in the
    // header.
    IngestResult ingest(const Operation& operation, bool prune = false,
                        std::optional<core::LogId> log_id = std::nullopt) {
        return loop.block_on(ingest_operation(
            store, {operation, log_id.value_or(log.log_id()), log.topic(), prune}));
    }

    /// `operation` with its header changed by `change` and signed again.
    Operation altered(const Operation& operation, const std::function<void(Header&)>& change,
                      const LogWriter& signer) {
        // The body is passed on unchanged, so it disagrees with the header only where the change
        // touches the payload fields. The signer has to own the key named in the changed header,
        // or the signature check would answer before the check under test.
        Header header = operation.header;
        change(header);
        return signer.sign(header, operation.body);
    }

    platform::runtime::ActorSpawner loop;
    store::SqliteStore store = *store::SqliteStore::open({});
    LogWriter log{core::SigningKey::from_seed({1}), core::Topic({7})};
    LogWriter other_author{core::SigningKey::from_seed({2}), core::Topic({7})};
};

TEST_F(IngestTest, ChecksEachOperationInOrderAndStoresWhatPasses) {
    // The order of these calls sets the sequence numbers 0 to 3. The first two have bodies, the
    // last two have none, and the cases below rely on both facts.
    const Operation op0 = log.next("zero");
    const Operation op1 = log.next("one");
    const Operation op2 = log.next();
    const Operation op3 = log.next();
    auto resign = [&](const Operation& op, auto change) { return altered(op, change, log); };

    // The operations in stored_before are ingested in order and have to pass; only the answer to
    // the last operation is compared.
    struct Case {
        std::string name;
        std::vector<Operation> stored_before;
        Operation operation;
        std::string outcome;
        bool prune = false;
    };
    // The expected number is the stored height plus one: after 0 and 1, number 3 is refused with
    // "expected 2". The "second first" case changes the timestamp, which gives the operation
    // another hash; with the old hash it would count as received again. In the pruning case both
    // the header's flag and the item's are set, and number 3 is stored with nothing before it. The
    // last case uses 2^63, one more than the largest number accepted.
    const Case cases[] = {
        {"first of a log", {}, op0, "stored"},
        {"next of a log", {op0}, op1, "stored"},
        {"received again", {op0}, op0, "already stored"},
        {"unsigned",
         {},
         [&] {
             auto op = op0;
             op.header.signature.reset();
             return op;
         }(),
         "signature does not match claimed public key"},
        {"version 2 badly signed wins as a signature failure",
         {},
         [&] {
             auto op = op0;
             // Changed without signing again, so two things are wrong at once. The answer shows
             // that the signature is checked before the version.
             op.header.version = 2;
             return op;
         }(),
         "signature does not match claimed public key"},
        {"version 2",
         {},
         resign(op0, [](Header& h) { h.version = 2; }),
         "operation version 2 is not supported, needs to be <= 1"},
        {"version 0",
         {},
         resign(op0, [](Header& h) { h.version = 0; }),
         "operation version 0 is not supported, needs to be <= 1"},
        {"hash without size",
         {},
         resign(op0, [](Header& h) { h.payload_size = 0; }),
         "payload hash and -size need to be defined together"},
        {"backlink on the first",
         {},
         resign(op0, [&](Header& h) { h.backlink = op1.hash; }),
         "sequence number can't be 0 when backlink is given"},
        {"no backlink later",
         {},
         resign(op1, [](Header& h) { h.backlink.reset(); }),
         "expected backlink but none was given"},
        {"body of another size",
         {},
         resign(op0, [](Header& h) { h.payload_size = 5; }),
         "payload hash and size do not match given body"},
        {"empty body",
         {},
         [&] {
             // This operation was written without a body, and its header announces none. An empty
             // body is still a body, so it does not match.
             auto op = op2;
             op.body = platform::Bytes{};
             return op;
         }(),
         "payload hash and size do not match given body"},
        {"hash without body passes",
         {op0},
         [&] {
             // The header keeps its payload hash and size. A missing body is accepted, unlike one
             // that does not match.
             auto op = op1;
             op.body.reset();
             return op;
         }(),
         "stored"},
        {"gap in the log", {op0, op1}, op3, "expected sequence number 2 but found 3"},
        {"nothing of the log stored", {}, op3, "expected backlink but none was given"},
        {"second first",
         {op0},
         resign(op0, [](Header& h) { h.timestamp += 1; }),
         "expected sequence number 1 but found 0"},
        // Logs are per author, so another author's operation is checked against its own log.
        {"another author's operation in the log",
         {op0},
         altered(
             op1, [&](Header& h) { h.verifying_key = other_author.author().verifying_key(); },
             other_author),
         "expected backlink but none was given"},
        {"wrong backlink",
         {op0, op1},
         resign(op2, [&](Header& h) { h.backlink = op0.hash; }),
         "given backlink did not match previous operation"},
        {"pruning skips the log's history",
         {},
         resign(op3, [](Header& h) { h.extensions.prune_flag = true; }),
         "stored",
         true},
        {"sequence number past the exact range",
         {},
         resign(op1, [](Header& h) { h.seq_num = 9223372036854775808u; }),
         "sequence number 9223372036854775808 is larger than the largest supported "
         "9223372036854775807"},
    };
    for (const auto& c : cases) {
        // The cases share the same operations, so each needs an empty store. With the first
        // operation left over, "first of a log" would answer "already stored".
        store = *store::SqliteStore::open({});
        for (const auto& before : c.stored_before)
            ASSERT_TRUE(ingest(before)) << c.name;
        EXPECT_EQ(outcome_text(ingest(c.operation, c.prune)), c.outcome) << c.name;
    }
}

TEST_F(IngestTest, RefusesAnOperationFiledUnderAnotherLog) {
    // The operation is intact and correctly signed; only the log id given beside it differs from
    // the one in its header.
    const auto result = ingest(log.next(), false, core::LogId({0x55}));
    EXPECT_EQ(outcome_text(result), "operation belongs to another log than it was given for");
}

TEST_F(IngestTest, ABatchBuildsOnItselfAndKeepsRefusalsApart) {
    std::vector<IngestItem> items;
    const Operation op0 = log.next();
    const Operation op1 = log.next();
    // Draws number 2 and drops it, which leaves a gap in front of number 3.
    const Operation op3 = [&] {
        log.next();
        return log.next();
    }();
    // Number 1 passes because number 0 came earlier in the same batch. The refusal of number 3
    // does not stop the repeated first operation behind it from being answered.
    for (const auto& op : {op0, op1, op3, op0})
        items.push_back({op, log.log_id(), log.topic()});
    // The results come back in the order of the items, one for each.
    const auto results = loop.block_on(ingest_operations(store, items));
    std::vector<std::string> texts;
    for (const auto& result : results)
        texts.push_back(outcome_text(result));
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "stored", "stored", "expected sequence number 2 but found 3", "already stored"}));
    // Asked outside the batch, to show that what it stored was committed.
    EXPECT_EQ(outcome_text(ingest(op1)), "already stored");
}

TEST_F(IngestTest, AHashIsNeverTakenOnTrust) {
    const Operation stored = log.next("stored");
    ASSERT_TRUE(ingest(stored));
    // Another header under the stored one's hash: were the hash believed, it would be answered
    // from the store as known, with nothing about it checked.
    Operation forged = log.next("forged");
    // The hash is a field beside the header, so the signature stays valid and only the hash is
    // wrong.
    forged.hash = stored.hash;
    EXPECT_EQ(outcome_text(ingest(forged)), "operation hash does not match its header");
    // Now the signature is missing as well, and it is the fault that gets reported.
    forged.header.signature.reset();
    EXPECT_EQ(outcome_text(ingest(forged)), "signature does not match claimed public key")
        << "the hash is looked at after everything else";
}

TEST_F(IngestTest, AVerifiedOperationIsStillCheckedAgainstItsLogAndItsBody) {
    const Operation op0 = log.next("zero");
    const Operation op1 = log.next("one");
    // The log id is passed twice: once for the check of the operation alone, once as the log the
    // item is filed under. The result is dereferenced at once, so this is only for operations that
    // pass the check.
    auto verified = [&](const Operation& op) {
        return IngestItem(*core::VerifiedOperation::check(op, log.log_id()), log.log_id(),
                          log.topic());
    };
    auto run = [&](IngestItem item) {
        return outcome_text(loop.block_on(ingest_operation(store, item)));
    };
    // Verification says nothing about the log's state, so number 1 still has to wait for number 0.
    EXPECT_EQ(run(verified(op1)), "expected backlink but none was given");
    EXPECT_EQ(run(verified(op0)), "stored");
    EXPECT_EQ(run(verified(op1)), "stored");
    EXPECT_EQ(run(verified(op1)), "already stored");
    // This operation is already stored, yet the answer is the wrong log: that comparison comes
    // before the one for known operations.
    EXPECT_EQ(run(IngestItem(*core::VerifiedOperation::check(op0, log.log_id()), core::LogId({9}),
                             log.topic())),
              "operation belongs to another log than it was given for");
}

TEST(IngestBatch, AStoreFailureOfOneOperationUndoesItAloneAndTheRestIsCommitted) {
    // Declared first so that it is destroyed last, after the store and the raw connection that use
    // its file.
    test_support::TempDir dir;
    auto store = *store::SqliteStore::open({.url = dir.file("node.db")});
    LogWriter kept{core::SigningKey::from_seed({1}), core::Topic({7})};
    LogWriter refused{core::SigningKey::from_seed({2}), core::Topic({7})};
    auto raw = *platform::sql::Connection::open({dir.file("node.db"), false, false, false});
    // The membership of the second author fails after its operation row was written.
    ASSERT_TRUE(raw->execute_script(
        "CREATE TRIGGER refuse BEFORE INSERT ON topics_v1 WHEN NEW.author = '" +
        refused.author().verifying_key().to_hex() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const Operation first = kept.next();
    const Operation second = kept.next();
    // The failing item stands between two of the same log. The third builds on the first, so it
    // passes only if the failure in between leaves the first in place.
    const std::vector<IngestItem> items = {{first, kept.log_id(), kept.topic()},
                                           {refused.next(), refused.log_id(), refused.topic()},
                                           {second, kept.log_id(), kept.topic()}};
    platform::runtime::ActorSpawner loop;
    std::vector<std::string> texts;
    for (const auto& result : loop.block_on(ingest_operations(store, items)))
        texts.push_back(outcome_text(result));
    // 1811 is SQLite's extended code for a constraint raised by a trigger, and "refused" is the
    // text the trigger gives.
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "stored",
                  "critical storage failure: error returned from database: (code: 1811) refused",
                  "stored"}));
    // The raw connection sees committed rows only, so the count covers the commit of the other two
    // as well as the undoing.
    EXPECT_EQ(*raw->query("SELECT count(*) FROM operations_v1")->front().integer(0), 2)
        << "the refused author's row went with its savepoint";
}

} // namespace
} // namespace corvane::stream
