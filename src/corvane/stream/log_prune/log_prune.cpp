/*
 * Runs the deletion behind a prune request as a single job on the store's pool and hands the
 * store's result back unchanged, error included.
 */
#include "corvane/stream/log_prune/log_prune.hpp"

namespace corvane::stream {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<store::StoreResult<std::uint64_t>> prune_log(store::SqliteStore& store,
                                                                     PruneRequest request) {
    // The request is captured by value, so the job owns everything it reads.
    co_return co_await store.on_pool([request](store::StoreConnection& connection) {
        return connection.delete_operations_before(request.author, request.log_id, request.seq_num);
    });
}

} // namespace corvane::stream
