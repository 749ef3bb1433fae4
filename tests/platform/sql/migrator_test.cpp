/*
 * Runs migrations on a database file in a temporary directory and reads the bookkeeping table back
 * to see what was recorded. Tests apply the first step or both, then check the record and the
 * tables themselves. Refused and failed runs must leave nothing of the second migration behind.
 */
#include "platform/sql/migrator.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace platform::sql {
namespace {

const Migration steps[] = {
    {1, "create a", "CREATE TABLE a (x INTEGER);"},
    {2, "create b", "CREATE TABLE b (y INTEGER);"},
};

// GoogleTest builds a new fixture for each test, so each starts with a directory of its own and no
// database.
class MigratorTest : public testing::Test {
protected:
    // Each call opens another connection to the same file, so it finds what earlier ones
    // committed.
    std::unique_ptr<Connection> connect() {
        ConnectOptions options{dir.file("m.db"), false, false, true};
        return *Connection::open(options);
    }
    // A row counts only if it is marked successful, has a time that is not negative and a checksum
    // of 48 bytes; a badly written row is missing from the list and fails the comparison.
    std::vector<std::int64_t> recorded(Connection& connection) {
        std::vector<std::int64_t> versions;
        for (const auto& row : *connection.query(
                 "SELECT version FROM schema_migrations WHERE success AND execution_time >= 0 "
                 "AND length(checksum) = 48 ORDER BY version")) {
            versions.push_back(*row.integer(0));
        }
        return versions;
    }

    test_support::TempDir dir;
};

TEST_F(MigratorTest, AppliesWhatIsMissingOnce) {
    auto connection = connect();
    ASSERT_TRUE(migrate(*connection, std::span(steps).first(1)));
    EXPECT_EQ(recorded(*connection), (std::vector<std::int64_t>{1}));
    // Only version 2 may run here: creating table `a` a second time would fail.
    ASSERT_TRUE(migrate(*connection, steps));
    ASSERT_TRUE(migrate(*connection, steps)); // nothing left to do
    EXPECT_EQ(recorded(*connection), (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(connection->query("SELECT x FROM a, b"));
}

TEST_F(MigratorTest, RefusesADatabaseItDoesNotRecogniseAndLeavesItAlone) {
    struct Case {
        std::string_view tamper;
        std::string_view message;
    };
    const Case cases[] = {
        {"UPDATE schema_migrations SET version = 7 WHERE version = 1",
         "migration 7 was applied to this database but is not known to this build"},
        {"UPDATE schema_migrations SET checksum = x'00' WHERE version = 1",
         "migration 1 was applied to this database but its text has changed since"},
        {"UPDATE schema_migrations SET success = FALSE WHERE version = 1",
         "migration 1 did not complete on this database, which needs repair"},
    };
    for (const auto& c : cases) {
        auto connection = connect();
        // The cases share one file. Without this, the record tampered with in one case would make
        // the first `migrate` of the next refuse.
        ASSERT_TRUE(connection->execute_script("DROP TABLE IF EXISTS a; DROP TABLE IF EXISTS b; "
                                               "DROP TABLE IF EXISTS schema_migrations"));
        ASSERT_TRUE(migrate(*connection, std::span(steps).first(1)));
        ASSERT_TRUE(connection->execute_script(c.tamper));
        const auto refused = migrate(*connection, steps);
        ASSERT_FALSE(refused) << c.tamper;
        EXPECT_EQ(refused.error().message(), c.message);
        // A query on a missing table fails, so this failure shows that `b` was not created.
        EXPECT_FALSE(connection->query("SELECT y FROM b")) << "migration 2 ran after " << c.tamper;
    }
}

TEST_F(MigratorTest, AFailedMigrationLeavesNoTrace) {
    // The second script creates `c` and then fails on `a`, which step 1 already made, so there is
    // finished work to roll back.
    const Migration broken[] = {steps[0], {2, "broken", "CREATE TABLE c (z); CREATE TABLE a (x);"}};
    auto connection = connect();
    const auto failed = migrate(*connection, broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "while executing migration 2: error returned from database: (code: 1) table a "
              "already exists");
    EXPECT_FALSE(connection->query("SELECT z FROM c"));
    // Version 1 was applied in the same call and stays: a failure undoes its own migration, not
    // the ones before it.
    EXPECT_EQ(recorded(*connection), (std::vector<std::int64_t>{1}));
    EXPECT_FALSE(connection->in_transaction());
}

} // namespace
} // namespace platform::sql
