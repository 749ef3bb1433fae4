/*
 * Fills a store with test data by driving one coroutine transaction to its end on the caller's
 * loop, so the outcome is known on return.
 */
#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/loop.hpp"

#include <vector>

namespace test_support {

/// Stores `operations` and their logs' membership of `topic` in one transaction, as the ingest
/// would, waiting on `loop`.
inline corvane::store::StoreResult<void>
store_in_topic(corvane::store::SqliteStore store,
               const std::vector<corvane::core::Operation>& operations,
               const corvane::core::Topic& topic, platform::runtime::Loop& loop) {
    // Capturing by reference holds because block_on keeps this frame, and so the arguments, in
    // place until the transaction is over.
    return loop.block_on(store.transaction([&](corvane::store::Transaction& tx) {
        for (const auto& operation : operations) {
            // The first failure ends the loop and becomes the transaction's result.
            if (auto inserted = tx.insert_operation(operation); !inserted)
                return inserted;
            if (auto added = tx.add_topic_log(topic, operation.header.verifying_key,
                                              operation.header.extensions.log_id);
                !added)
                return added;
        }
        return corvane::store::StoreResult<void>{};
    }));
}

} // namespace test_support
