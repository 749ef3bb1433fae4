/*
 * Checks cursors first as plain values, for how acknowledging changes them and how they are
 * encoded, then as rows of a store. The store tests save through a transaction, read back through
 * the pool, and use a raw connection to count rows or plant broken blobs.
 */
#include "corvane/store/cursor.hpp"
#include "store_fixture.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace corvane::store {
namespace {

const auto author = core::SigningKey::from_seed({1}).verifying_key();
const auto log_id = core::LogId({2});

TEST(Cursor, EntriesOnlyGrow) {
    Cursor cursor{"board", {}};
    // Pairs of acknowledged number and expected entry, applied in turn to one cursor: after 5,
    // acknowledging 3 leaves 5, and 6 moves it on.
    const std::pair<std::uint64_t, std::uint64_t> steps[] = {{5, 5}, {3, 5}, {5, 5}, {6, 6}};
    for (const auto& [acked, expected] : steps) {
        cursor.acknowledge(author, log_id, acked);
        EXPECT_EQ(cursor.state.at(author).at(log_id), expected) << acked;
    }
    const auto other = core::SigningKey::from_seed({3}).verifying_key();
    // Acknowledging 0 still creates an entry, which keeps it apart from an author with none.
    cursor.acknowledge(other, log_id, 0);
    EXPECT_EQ(cursor.state.at(other), (std::map<core::LogId, std::uint64_t>{{log_id, 0}}));
}

TEST(Cursor, CborFormIsTheNameThenNestedMaps) {
    const Cursor cursor{"c", {{author, {{log_id, 7}}}}};
    // An array of two: the text "c", then a map from author to a map from log id to 7. Each 5820
    // announces a byte string of 32 bytes.
    const auto expected = test_support::hex_bytes(
        {"82", "6163", "a1", "5820", author.to_hex(), "a1", "5820", log_id.to_hex(), "07"});
    EXPECT_EQ(cursor.encode(), expected);
    EXPECT_EQ(Cursor::decode(expected), cursor);
}

class CursorStoreTest : public StoreTest {
protected:
    StoreResult<Cursor> select(std::string_view name) {
        // The lambda refers to `name`, which is fine because await finishes before this method
        // returns.
        return await(store.on_pool([&](StoreConnection& c) { return c.select_cursor(name); }));
    }
};

TEST_F(CursorStoreTest, UnsavedCursorsAreEmptyAndSavedOnesReplaceTheirRow) {
    EXPECT_EQ(*select("new"), (Cursor{"new", {}}));
    // Reading an unknown cursor must not create a row for it.
    EXPECT_TRUE(raw_connection()->query("SELECT 1 FROM cursors_v1")->empty());
    for (const std::uint64_t seq_num : {1u, 2u}) {
        ASSERT_TRUE(await(store.transaction([&](Transaction& tx) {
            return tx.upsert_cursor({"c", {{author, {{log_id, seq_num}}}}});
        })));
    }
    EXPECT_EQ(*select("c"), (Cursor{"c", {{author, {{log_id, 2}}}}}));
    EXPECT_EQ(raw_connection()->query("SELECT 1 FROM cursors_v1")->size(), 1u);
}

TEST_F(CursorStoreTest, ACorruptRowNamesTheCursorColumn) {
    struct Case {
        std::string_view blob;
        std::string_view inner;
    };
    // The first two blobs end early, without a name or without a state; the third has both, but an
    // integer where a key's bytes belong.
    const Case cases[] = {
        {"80", "cursor id missing"},
        {"816163", "state vector missing"},
        {"826163a10100", "invalid type: integer `1`, expected byte buffer"},
    };
    for (const auto& c : cases) {
        const platform::sql::Value params[] = {test_support::hex_bytes({c.blob})};
        // Replaces the same row each round, so every case is read under the name 'bad'.
        ASSERT_TRUE(raw_connection()->execute(
            "INSERT OR REPLACE INTO cursors_v1 (name, cursor) VALUES ('bad', ?)", params));
        const auto failed = select("bad");
        ASSERT_FALSE(failed) << c.blob;
        EXPECT_EQ(failed.error().message(),
                  "could not decode corrupted 'cursor' value from database: an error occurred "
                  "while processing a parsed value at position None: " +
                      std::string(c.inner));
    }
}

} // namespace
} // namespace corvane::store
