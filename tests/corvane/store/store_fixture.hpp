#pragma once

#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/loop.hpp"
#include "platform/sql/connection.hpp"
#include "support/operations.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace corvane::store {

/// A store in a file of its own, a loop to await it on, and a log to write.
class StoreTest : public testing::Test {
protected:
    StoreTest() : store(*SqliteStore::open({.url = dir.file("node.db")})) {}

    template <typename T> T await(platform::runtime::Task<T> task) {
        return loop.block_on(std::move(task));
    }

    /// Stores operations of the log as the ingest would, in one transaction.
    void store_operations(const std::vector<core::Operation>& operations) {
        const auto stored = await(store.transaction([&](Transaction& tx) -> StoreResult<void> {
            for (const auto& operation : operations) {
                if (auto inserted = tx.insert_operation(operation); !inserted)
                    return inserted;
                auto added = tx.add_topic_log(log.topic(), operation.header.verifying_key,
                                              operation.header.extensions.log_id);
                if (!added)
                    return added;
            }
            return {};
        }));
        ASSERT_TRUE(stored) << stored.error().message();
    }

    /// A connection of the test's own to the same file, to look at or damage what is stored.
    std::unique_ptr<platform::sql::Connection> raw_connection() {
        return *platform::sql::Connection::open({dir.file("node.db"), false, false, false});
    }

    test_support::TempDir dir;
    platform::runtime::ActorSpawner loop;
    SqliteStore store;
    test_support::LogWriter log{core::SigningKey::from_seed({1}), core::Topic({9})};
};

} // namespace corvane::store
