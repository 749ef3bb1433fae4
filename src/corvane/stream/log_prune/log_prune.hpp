#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>

namespace corvane::stream {

/// An author's request, made by publishing an operation with its prune flag set, that the
/// operations of its log before that one be dropped.
struct PruneRequest {
    /// The pruning operation's own sequence number, which stays.
    std::uint64_t seq_num;
    core::LogId log_id;
    core::VerifyingKey author;

    bool operator==(const PruneRequest&) const = default;
};

/// Deletes the author's operations of the log below the request's sequence number, on a pooled
/// connection outside the node's transaction; answers how many went. Other logs, other authors
/// of the same log id and the topic memberships stay.
platform::runtime::Task<store::StoreResult<std::uint64_t>> prune_log(store::SqliteStore& store,
                                                                     PruneRequest request);

} // namespace corvane::stream
