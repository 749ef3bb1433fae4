#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/core/validation.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/base/error.hpp"
#include "platform/runtime/task.hpp"

#include <string_view>
#include <vector>

namespace corvane::stream {

namespace ingest_error {
struct InvalidOperation {
    static constexpr std::string_view name = "InvalidOperation";
    static constexpr std::string_view text = "{}";
    core::OperationError inner;
};
struct Storage {
    static constexpr std::string_view name = "Storage";
    static constexpr std::string_view text = "critical storage failure: {}";
    store::SqliteError inner;
};
} // namespace ingest_error

class IngestError
    : public platform::ErrorOf<ingest_error::InvalidOperation, ingest_error::Storage> {
    using ErrorOf::ErrorOf;
};

enum class IngestOutcome {
    Stored,
    /// The operation was stored before; nothing was written.
    AlreadyStored,
};

/// An operation received for a log of a topic.
struct IngestItem {
    core::Operation operation;
    core::LogId log_id;
    core::Topic topic;
    /// The log is being pruned: earlier operations may be gone, so the operation is not
    /// compared with the latest stored one.
    bool prune_flag = false;
};

using IngestResult = platform::Result<IngestOutcome, IngestError>;

/// Checks one received operation and stores it with its topic's log in one transaction.
platform::runtime::Task<IngestResult> ingest_operation(store::SqliteStore& store, IngestItem item);

/// The same for a batch, in order, in one transaction: each operation may rely on the ones
/// before it. Checks on an operation alone run before the transaction, on the calling thread.
/// An operation refused does not hold up the others; a store failure fails them all, since the
/// transaction is then rolled back.
platform::runtime::Task<std::vector<IngestResult>> ingest_operations(store::SqliteStore& store,
                                                                     std::vector<IngestItem> items);

} // namespace corvane::stream
