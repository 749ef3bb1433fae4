/*
 * Runs the address book's queries against a real store. Writes go through a transaction and reads
 * through the pool, both awaited by the fixture, while a raw connection looks at single columns or
 * alters rows behind the store's back. That second path lets the tests age a record or damage it,
 * which the calls used here for writing do not do.
 */
#include "store_fixture.hpp"

#include <gtest/gtest.h>

namespace corvane::store {
namespace {

class AddressBookTablesTest : public StoreTest {
protected:
    // The seed decides the key, so node(1) names the same node wherever it is called, and
    // different seeds give separate nodes.
    addrs::NodeInfo node(std::uint8_t seed, bool bootstrap = false) {
        auto info = addrs::NodeInfo::new_node(core::SigningKey::from_seed({seed}).verifying_key());
        info.bootstrap = bootstrap;
        return info;
    }

    template <typename F> auto write(F work) { return await(store.transaction(std::move(work))); }
    template <typename F> auto read(F work) { return await(store.on_pool(std::move(work))); }

    // Reads the column itself instead of the decoded record, to show that it is kept in step with
    // the record. A column name cannot be bound as a parameter, so it is formatted into the
    // statement and must be a plain literal. The node must already have a row, since front() is
    // taken unchecked.
    std::int64_t column(const addrs::NodeInfo& info, std::string_view name) {
        const platform::sql::Value params[] = {info.node_id.to_hex()};
        return *raw_connection()
                    ->query(fmt::format("SELECT {} FROM node_infos_v1 WHERE node_id = ?", name),
                            params)
                    ->front()
                    .integer(0);
    }
};

TEST_F(AddressBookTablesTest, InsertTellsNewNodesAndReplacesTheRecordWhole) {
    auto info = node(1, true);
    // The result tells whether the node was new: true on the first insert, false when its record
    // was replaced.
    EXPECT_EQ(write([&](Transaction& tx) { return tx.insert_node_info(info); }), true);
    EXPECT_EQ(column(info, "bootstrap"), 1);
    info.bootstrap = false;
    // Changes a part of the record other than the flag, so that the comparison below shows the
    // whole record was replaced.
    info.metrics.count_failure(42);
    EXPECT_EQ(write([&](Transaction& tx) { return tx.insert_node_info(info); }), false);
    EXPECT_EQ(column(info, "bootstrap"), 0);
    EXPECT_EQ(read([&](StoreConnection& c) { return c.select_node_info(info.node_id); }), info);
    // Node 9 was not inserted: a missing node is an empty optional, not an error.
    EXPECT_EQ(read([&](StoreConnection& c) { return c.select_node_info(node(9).node_id); }),
              std::nullopt);
    // Replacing the record cleared the one flag there was, so the count falls back to 0 and there
    // is no node to pick.
    EXPECT_EQ(read([](StoreConnection& c) { return c.count_bootstrap_nodes(); }), 0);
    EXPECT_EQ(read([](StoreConnection& c) { return c.random_bootstrap_node(); }), std::nullopt);
}

TEST_F(AddressBookTablesTest, TopicsLinkNodesAndAreReplacedAtOnce) {
    const auto a = node(1), b = node(2);
    const core::Topic t1({1}), t2({2}), t3({3});
    ASSERT_TRUE(write([&](Transaction& tx) -> StoreResult<void> {
        for (const auto& info : {a, b}) {
            // Tests for an error, not for the bool inside: an insert that succeeds with false, for
            // a known node, would pass here as well.
            if (auto done = tx.insert_node_info(info); !done)
                return std::unexpected(done.error());
        }
        // t2 is given twice on purpose: a repeated topic must neither fail nor show up twice.
        const core::Topic a_topics[] = {t1, t2, t2};
        if (auto done = tx.set_node_topics(a.node_id, a_topics); !done)
            return done;
        const core::Topic b_topics[] = {t3};
        return tx.set_node_topics(b.node_id, b_topics);
    }));
    EXPECT_EQ(read([&](StoreConnection& c) { return c.select_node_topics(a.node_id); }),
              (std::set<core::Topic>{t1, t2}));
    const core::Topic both[] = {t1, t2};
    // Node a matches both topics yet is listed once; b follows t3 alone and stays out.
    EXPECT_EQ(read([&](StoreConnection& c) { return c.select_node_infos_by_topics(both); }),
              (std::vector<addrs::NodeInfo>{a}));
    // No topics means no nodes, not every node.
    EXPECT_TRUE(
        read([&](StoreConnection& c) { return c.select_node_infos_by_topics({}); })->empty());
    // An empty list removes all the links the node had, as the new set replaces the old one.
    ASSERT_TRUE(write([&](Transaction& tx) { return tx.set_node_topics(a.node_id, {}); }));
    EXPECT_TRUE(read([&](StoreConnection& c) { return c.select_node_topics(a.node_id); })->empty());
}

TEST_F(AddressBookTablesTest, PurgeTakesStaleNodesWithTheirLinks) {
    const auto stale = node(1), fresh = node(2);
    const core::Topic topics[] = {core::Topic({7})};
    ASSERT_TRUE(write([&](Transaction& tx) -> StoreResult<void> {
        for (const auto& info : {stale, fresh}) {
            if (auto done = tx.insert_node_info(info); !done)
                return std::unexpected(done.error());
            if (auto done = tx.set_node_topics(info.node_id, topics); !done)
                return done;
        }
        return {};
    }));
    const platform::sql::Value params[] = {stale.node_id.to_hex()};
    // Makes the record ten seconds old, past the limit of five, while the other one was written
    // just now.
    ASSERT_TRUE(raw_connection()->execute(
        "UPDATE node_infos_v1 SET updated_at = UNIXEPOCH() - 10 WHERE node_id = ?", params));
    const auto purged =
        write([](Transaction& tx) { return tx.purge_stale_node_infos(std::chrono::seconds(5)); });
    // The purge returns the ids of the nodes it removed, so a second run further down has none to
    // return.
    EXPECT_EQ(purged, (std::vector<core::VerifyingKey>{stale.node_id}));
    EXPECT_TRUE(
        read([&](StoreConnection& c) { return c.select_node_topics(stale.node_id); })->empty());
    EXPECT_EQ(read([&](StoreConnection& c) { return c.select_node_topics(fresh.node_id); })->size(),
              1u);
    EXPECT_TRUE(write([](Transaction& tx) {
                    return tx.purge_stale_node_infos(std::chrono::seconds(5));
                })->empty());
}

TEST_F(AddressBookTablesTest, ADamagedRecordIsAnErrorAloneAndPassedOverInLists) {
    const auto good = node(1), damaged = node(2);
    ASSERT_TRUE(write([&](Transaction& tx) -> StoreResult<void> {
        for (const auto& info : {good, damaged}) {
            if (auto done = tx.insert_node_info(info); !done)
                return std::unexpected(done.error());
        }
        return {};
    }));
    // The damaged blob can still be parsed but lacks node_id, as the message expected below shows.
    const platform::sql::Value params[] = {damaged.node_id.to_hex()};
    ASSERT_TRUE(raw_connection()->execute(
        "UPDATE node_infos_v1 SET node_info = x'a0' WHERE node_id = ?", params));
    // One bad row must not hide the good ones, so the list leaves it out, whereas asking for that
    // node by itself reports the error.
    EXPECT_EQ(read([](StoreConnection& c) { return c.select_all_node_infos(); }),
              (std::vector<addrs::NodeInfo>{good}));
    const auto alone =
        read([&](StoreConnection& c) { return c.select_node_info(damaged.node_id); });
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message(),
              "could not decode corrupted 'node_info' value from database: an error occurred while "
              "processing a parsed value at position None: missing field `node_id`");
}

} // namespace
} // namespace corvane::store
