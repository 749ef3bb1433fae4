/*
 * Covers what opening a store does: separate in-memory stores, a new file, files left at each
 * earlier migration, and the cases it must refuse. Most tests open through SqliteStore and then
 * look at the schema through a plain connection, which runs no migrations of its own and so shows
 * what the store left behind.
 */
#include "corvane/store/migrations.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/connection.hpp"
#include "platform/sql/migrator.hpp"
#include "support/temp_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace corvane::store {
namespace {

// Kept in alphabetical order because names_of sorts its result and the lists are compared item by
// item; a new table must go in at its sorted place.
const std::vector<std::string> tables = {
    "cursors_v1",         "groups_v1",        "node_infos_v1",     "operations_v1",
    "orderer_pending_v1", "orderer_ready_v1", "schema_migrations", "topics2node_infos_v1",
    "topics_v1"};

std::vector<std::string> names_of(platform::sql::Connection& connection, std::string_view type) {
    std::vector<std::string> names;
    const platform::sql::Value params[] = {std::string(type)};
    // Leaves out the sqlite_ names, which SQLite keeps for its own tables.
    for (const auto& row : *connection.query(
             "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
             "ORDER BY name",
             params)) {
        names.emplace_back(*row.text(0));
    }
    return names;
}

std::unique_ptr<platform::sql::Connection> connect(const std::string& file) {
    return *platform::sql::Connection::open({file, false, false, false});
}

TEST(OpenStore, InMemoryStoresAreEmptyAndApart) {
    auto first = SqliteStore::open({});
    auto second = SqliteStore::open({});
    ASSERT_TRUE(first && second);
    platform::runtime::ActorSpawner loop;
    // Returns the cursor itself, despite the name; the checks below count the authors in its
    // state.
    const auto count_cursors = [&](SqliteStore& store) {
        return loop.block_on(
            store.on_pool([](StoreConnection& c) { return c.select_cursor("c"); }));
    };
    ASSERT_TRUE(loop.block_on(first->transaction([](Transaction& tx) {
        return tx.upsert_cursor(
            {"c", {{core::SigningKey::from_seed({1}).verifying_key(), {{core::LogId({2}), 3}}}}});
    })));
    EXPECT_EQ(count_cursors(*first)->state.size(), 1u);
    // The cursor saved in the first store must not be visible in the second, though both were
    // opened with the same default options.
    EXPECT_TRUE(count_cursors(*second)->state.empty());
}

TEST(OpenStore, CreatesAFileInWalModeAndMigratesItOnce) {
    test_support::TempDir dir;
    const auto file = dir.file("node.db");
    ASSERT_TRUE(SqliteStore::open({.url = "sqlite://" + file}));
    auto connection = connect(file);
    // Journal mode WAL is recorded in the database file, so a separate connection sees it too.
    EXPECT_EQ(*connection->query("PRAGMA journal_mode")->front().text(0), "wal");
    EXPECT_EQ(names_of(*connection, "table"), tables);
    EXPECT_EQ(names_of(*connection, "trigger"),
              (std::vector<std::string>{"tg_node_infos_updated_at_v1"}));
    const auto installed = [&] {
        // Joins version and install time of all rows into one string, so that a migration run
        // again or added by the second open would change it.
        const auto rows = *connection->query(
            "SELECT group_concat(version || installed_on) FROM schema_migrations");
        return std::string(*rows.front().text(0));
    };
    const std::string first = installed();
    ASSERT_TRUE(SqliteStore::open({.url = "sqlite:" + file}));
    EXPECT_EQ(installed(), first);
}

TEST(OpenStore, BringsAFileFromEachEarlierVersionUpToDate) {
    const auto all = migrations();
    // Starts at 0, a file with no migration applied, and stops one short of the full set, so each
    // round leaves something for the store to do.
    for (std::size_t applied = 0; applied < all.size(); ++applied) {
        test_support::TempDir dir;
        const auto file = dir.file("old.db");
        {
            // Scoped so that this connection is closed before the store opens the file.
            auto old = *platform::sql::Connection::open({file, false, false, true});
            ASSERT_TRUE(platform::sql::migrate(*old, all.first(applied)));
        }
        ASSERT_TRUE(SqliteStore::open({.url = file})) << applied;
        auto connection = connect(file);
        EXPECT_EQ(names_of(*connection, "table"), tables) << applied;
        // The query fails if the column is absent, so this checks that the table has its present
        // shape and not just its name.
        EXPECT_TRUE(connection->query("SELECT verifying_key FROM operations_v1")) << applied;
        // One row for each migration: those applied beforehand are not recorded twice.
        EXPECT_EQ(connection->query("SELECT 1 FROM schema_migrations")->size(), all.size());
    }
}

TEST(OpenStore, RefusesWhatItCannotOpenOrDoesNotRecognise) {
    test_support::TempDir dir;
    // With creation turned off, a missing file must be an error and not a new, empty database.
    const auto missing =
        SqliteStore::open({.url = dir.file("absent.db"), .create_database = false});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "error returned from database: (code: 14) unable to open database file");

    const auto file = dir.file("node.db");
    ASSERT_TRUE(SqliteStore::open({.url = file}));
    // Changing the recorded checksum has the same effect as editing the text of an applied
    // migration. The version must be one that migrations() contains: an UPDATE that matches no row
    // still succeeds, and the open below would then not fail.
    ASSERT_TRUE(connect(file)->execute_script(
        "UPDATE schema_migrations SET checksum = x'01' WHERE version = 20260325101801"));
    const auto changed = SqliteStore::open({.url = file});
    ASSERT_FALSE(changed);
    EXPECT_TRUE(changed.error().is<sqlite_error::Migrate>());
    EXPECT_EQ(changed.error().message(), "migration 20260325101801 was applied to this database "
                                         "but its text has changed since");

    // Opening without migrations succeeds even though there are no tables; the error comes with
    // the first query.
    auto unmigrated = SqliteStore::open({.run_migrations = false});
    ASSERT_TRUE(unmigrated);
    platform::runtime::ActorSpawner loop;
    const auto no_table =
        loop.block_on(unmigrated->on_pool([](StoreConnection& c) { return c.select_cursor("x"); }));
    ASSERT_FALSE(no_table);
    EXPECT_EQ(no_table.error().message(),
              "error returned from database: (code: 1) no such table: cursors_v1");
}

} // namespace
} // namespace corvane::store
