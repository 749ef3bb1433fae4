/*
 * Checks what the store's queries return after a signed log has been written to a SQLite file. The
 * tests write through store_operations, run the query on a pool connection through read, and
 * compare the result with the operations kept in memory. Where the stored form itself matters, or
 * has to be damaged, a raw second connection runs plain SQL on the same file. The fixture gives
 * each test a new store and log, so a test's sequence numbers start at 0 and double as indexes
 * into its vector of operations.
 */
#include "store_fixture.hpp"

#include <gtest/gtest.h>

namespace corvane::store {
namespace {

using core::Operation;

// Keeps the order it is given, so comparing the result checks the order of a range as well as its
// members.
std::vector<std::uint64_t> seq_nums(const std::vector<Operation>& operations) {
    std::vector<std::uint64_t> out;
    for (const auto& operation : operations)
        out.push_back(operation.header.seq_num);
    return out;
}

class QueriesTest : public StoreTest {
protected:
    /// Stores a log of `count` operations and returns them.
    std::vector<Operation> stored_log(std::size_t count) {
        // The log writer keeps its place between calls, so the numbers run on from where the log
        // stood: a first call for 6 gives 0 to 5.
        std::vector<Operation> operations;
        for (std::size_t i = 0; i < count; ++i)
            operations.push_back(log.next("body"));
        store_operations(operations);
        return operations;
    }

    // Blocks until the work is done, which is why the lambdas may capture locals of the test by
    // reference. The result still carries a possible store error, so callers check it or
    // dereference it.
    template <typename F> auto read(F work) { return await(store.on_pool(std::move(work))); }

    const core::VerifyingKey& author() const { return log.author().verifying_key(); }
};

TEST_F(QueriesTest, NumbersCompareAsNumbersNotAsText) {
    const auto operations = stored_log(11); // 0 to 10: "10" sorts before "9" as text
    const auto latest =
        read([&](StoreConnection& c) { return c.latest_operation(author(), log.log_id()); });
    // Two layers: the query succeeded, and it found an operation.
    ASSERT_TRUE(latest && *latest);
    EXPECT_EQ(**latest, operations.back());
    // The second log has no operations. It has to be missing from the heights, not listed with a
    // height of 0, which would mean one stored operation.
    const core::LogId logs[] = {log.log_id(), core::LogId({0xee})};
    const auto heights =
        read([&](StoreConnection& c) { return c.get_log_heights(author(), logs); });
    ASSERT_TRUE(heights);
    EXPECT_EQ(*heights, (LogHeights{{log.log_id(), 10}}));
    EXPECT_TRUE(read([&](StoreConnection& c) { return c.get_log_heights(author(), {}); })->empty());
}

TEST_F(QueriesTest, RangesAndSizesHonourTheirBounds) {
    const auto operations = stored_log(6);
    // The lower bound is exclusive and the upper one inclusive: from 3 to 5 gives 4 and 5. A
    // caller can therefore pass the last number it holds and get what follows, which for 5 in this
    // log is nothing.
    struct Case {
        std::optional<std::uint64_t> from;
        std::optional<std::uint64_t> to;
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {0, 1, 2, 3, 4, 5}},
        {3, 5, {4, 5}},
        {std::nullopt, 0, {0}},
        {5, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto range = read([&](StoreConnection& conn) {
            return conn.get_log_range(author(), log.log_id(), c.from, c.to);
        });
        ASSERT_TRUE(range);
        EXPECT_EQ(seq_nums(*range), c.expected);
        // The size has to follow the same bounds as the range, so both are asked with the same
        // arguments.
        const auto size = read([&](StoreConnection& conn) {
            return conn.get_log_size(author(), log.log_id(), c.from, c.to);
        });
        ASSERT_TRUE(size);
        if (c.expected.empty()) {
            EXPECT_FALSE(*size) << "a range without operations has no size, not zeros";
            continue;
        }
        // Summed from the encoded headers in memory, so the store's figure is checked against an
        // independent one.
        std::uint64_t header_bytes = 0;
        for (const auto n : c.expected)
            header_bytes += operations[n].header.to_bytes().size();
        // The 4 is the length of "body". For the range from 3 to 5 that makes 8 body bytes and a
        // count of 2.
        EXPECT_EQ(**size, (LogSize{header_bytes, 4 * c.expected.size(), c.expected.size()}));
    }
}

TEST_F(QueriesTest, HeightsStayExactUpToTheLargestSignedNumber) {
    // Past 2^63 - 1, SQLite's CAST turns to floating point, which is why the ingest refuses such
    // sequence numbers; up to it every number compares exactly.
    std::vector<Operation> operations;
    for (const std::uint64_t seq_num : {9223372036854775806u, 9223372036854775807u}) {
        auto header = log.next().header;
        // A changed header needs a new signature, hence the call to sign below. The operations
        // then go straight to the store, which accepts the jump in numbers and a backlink to
        // nothing stored; the ingest would refuse both.
        header.seq_num = seq_num;
        header.backlink = core::Hash::digest(platform::as_bytes("earlier"));
        operations.push_back(log.sign(header));
    }
    store_operations(operations);
    const core::LogId logs[] = {log.log_id()};
    EXPECT_EQ(*read([&](StoreConnection& c) { return c.get_log_heights(author(), logs); }),
              (LogHeights{{log.log_id(), 9223372036854775807u}}));
    // Rounded to double precision both numbers would become 2^63, and "greater than the first"
    // would find nothing. Getting exactly the second one back shows that the comparison is done on
    // integers.
    const auto range = read([&](StoreConnection& c) {
        return c.get_log_range(author(), log.log_id(), 9223372036854775806u, std::nullopt);
    });
    EXPECT_EQ(seq_nums(*range), (std::vector<std::uint64_t>{9223372036854775807u}));
}

TEST_F(QueriesTest, WritesAreIdempotentAndDeletesKeepTheBound) {
    const auto operations = stored_log(7);
    store_operations(operations); // again: nothing changes, nothing fails
    EXPECT_EQ(*raw_connection()->query("SELECT count(*) FROM operations_v1")->front().integer(0),
              7);
    // Each stored operation adds the same author, log and topic again, 14 times over the two
    // rounds, and still leaves one row.
    EXPECT_EQ(*raw_connection()->query("SELECT count(*) FROM topics_v1")->front().integer(0), 1);
    const auto logs = read([&](StoreConnection& c) { return c.get_topic_logs(log.topic()); });
    EXPECT_EQ(*logs, (TopicLogs{{author(), {log.log_id()}}}));

    // The bound itself stays: deleting before 5 removes 0 to 4 and keeps 5 and 6.
    ASSERT_TRUE(read(
        [&](StoreConnection& c) { return c.delete_operations_before(author(), log.log_id(), 5); }));
    const auto left = read([&](StoreConnection& c) {
        return c.get_log_range(author(), log.log_id(), std::nullopt, std::nullopt);
    });
    EXPECT_EQ(seq_nums(*left), (std::vector<std::uint64_t>{5, 6}));
    const auto first = read([&](StoreConnection& c) {
        return c.get_log_range(author(), log.log_id(), std::nullopt, std::nullopt, 1);
    });
    EXPECT_EQ(seq_nums(*first), (std::vector<std::uint64_t>{5}))
        << "the limit counts from the start";
    // Looking up by hash has to agree with the ranges: 6 was kept and 4 was deleted.
    EXPECT_TRUE(*read([&](StoreConnection& c) { return c.has_operation(operations[6].hash); }));
    EXPECT_FALSE(*read([&](StoreConnection& c) { return c.has_operation(operations[4].hash); }));
    EXPECT_EQ(*read([&](StoreConnection& c) { return c.get_operation(operations[5].hash); }),
              operations[5]);
}

TEST_F(QueriesTest, ABatchOfLookUpsAnswersEachHashInItsPlace) {
    const auto operations = stored_log(3);
    // Hashes that are stored, that are not, and a repeated one, in lists of sizes that fill the
    // statement's places exactly, leave some to fill, and need more than one statement.
    std::vector<core::Hash> hashes;
    std::vector<bool> expected;
    for (std::size_t i = 0; i < 150; ++i) {
        // Positions 0, 3, 6 and so on repeat the first operation's hash, and 2, 5, 8 and so on the
        // third's. Those in between get the digest of their own index, which fits in one byte
        // because it stays below 150.
        const bool stored = i % 3 != 1;
        hashes.push_back(stored
                             ? operations[i % 3].hash
                             : core::Hash::digest(platform::Bytes{static_cast<platform::Byte>(i)}));
        expected.push_back(stored);
    }
    // Each size takes a prefix of the same list, so the expected answers are the matching prefix:
    // true, false, true for 3. Size 0 has to succeed with an empty answer.
    for (const std::size_t size : {0, 1, 2, 3, 64, 65, 150}) {
        const auto part = std::span(hashes).first(size);
        const auto found = read([&](StoreConnection& c) { return c.has_operations(part); });
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, std::vector<bool>(expected.begin(), expected.begin() + size))
            << size << " hashes";
    }
}

TEST_F(QueriesTest, IdentifiersAreStoredAsTheirCborEncoding) {
    stored_log(1);
    auto raw = raw_connection();
    // 32 bytes of identifier behind the two-byte CBOR head of a byte string that long.
    EXPECT_EQ(*raw->query("SELECT length(log_id) FROM operations_v1")->front().integer(0), 34);
    EXPECT_EQ(*raw->query("SELECT length(data_id) FROM topics_v1")->front().integer(0), 34);
    // Binding the identifier without that head finds no row, so SQL that looks up a log has to
    // bind the encoded form.
    const platform::sql::Value bare[] = {
        platform::Bytes(log.log_id().as_bytes().begin(), log.log_id().as_bytes().end())};
    EXPECT_TRUE(raw->query("SELECT 1 FROM operations_v1 WHERE log_id = ?", bare)->empty());
}

TEST_F(QueriesTest, CorruptValuesNameTheirColumn) {
    const auto operations = stored_log(2);
    struct Case {
        std::string_view damage;
        std::string_view message;
    };
    const Case cases[] = {
        {"UPDATE operations_v1 SET seq_num = '9.5' WHERE seq_num = '1'",
         "could not decode corrupted 'seq num' value from database: parsing from string failed"},
        {"UPDATE operations_v1 SET header = x'80'",
         "could not decode corrupted 'header' value from database: an error occurred while "
         "processing a parsed value at position None: version missing"},
        {"UPDATE operations_v1 SET hash = 'zz' WHERE seq_num = '0'",
         "could not decode corrupted 'hash' value from database: invalid hex encoding in hash "
         "string"},
    };
    for (const auto& c : cases) {
        // Storing again leaves rows that are already there as they are, so without this the damage
        // of the previous case would carry over into the next.
        ASSERT_TRUE(raw_connection()->execute_script("DELETE FROM operations_v1"));
        store_operations(operations);
        ASSERT_TRUE(raw_connection()->execute_script(c.damage));
        const core::LogId logs[] = {log.log_id()};
        // Runs two reads and passes on the first failure, so a case holds whichever of them meets
        // the damaged column.
        const auto failed = read([&](StoreConnection& conn) -> StoreResult<void> {
            if (auto heights = conn.get_log_heights(author(), logs); !heights) {
                return std::unexpected(heights.error());
            }
            auto range = conn.get_log_range(author(), log.log_id(), std::nullopt, std::nullopt);
            if (!range)
                return std::unexpected(range.error());
            return {};
        });
        ASSERT_FALSE(failed) << c.damage;
        EXPECT_EQ(failed.error().message(), c.message);
        // The kind of error is checked besides its text, since callers can branch on the kind.
        EXPECT_TRUE(failed.error().is<sqlite_error::Decode>());
    }
}

} // namespace
} // namespace corvane::store
