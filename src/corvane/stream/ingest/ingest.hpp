#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/core/validation.hpp"
#include "corvane/core/verified_operation.hpp"
#include "corvane/store/sqlite_store.hpp"
#include "platform/base/error.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/worker_pool.hpp"

#include <optional>
#include <span>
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

enum class Ingested {
    Stored,
    /// The operation was stored before; nothing was written.
    AlreadyStored,
};

/// An operation received for a log of a topic, and whether its signature was verified already
/// on its way in, which only a `VerifiedOperation` can tell.
class IngestItem {
public:
    /// An operation of unknown origin (an import, a replay from the store, the node's own): its
    /// hash and its signature are checked.
    IngestItem(core::Operation operation, core::LogId log_id, core::Topic topic,
               bool prune_flag = false)
        : operation_(std::move(operation)), log_id_(log_id), topic_(topic), prune_flag_(prune_flag),
          verified_(false) {}
    /// One that a sync session checked: neither is checked again.
    IngestItem(core::VerifiedOperation operation, core::LogId log_id, core::Topic topic,
               bool prune_flag = false)
        : operation_(std::move(operation).release()), log_id_(log_id), topic_(topic),
          prune_flag_(prune_flag), verified_(true) {}

    const core::Operation& operation() const { return operation_; }
    const core::LogId& log_id() const { return log_id_; }
    const core::Topic& topic() const { return topic_; }
    /// The log is being pruned: earlier operations may be gone, so the operation is not
    /// compared with the latest stored one.
    bool prune_flag() const { return prune_flag_; }
    bool verified() const { return verified_; }

private:
    core::Operation operation_;
    core::LogId log_id_;
    core::Topic topic_;
    bool prune_flag_;
    bool verified_;
};

using IngestResult = platform::Result<Ingested, IngestError>;

/// Checks received operations and stores each with its topic's log, in order, in one transaction
/// with a savepoint for each: an operation may rely on the ones before it, each keeps its own
/// outcome (a refusal or a store failure of one leaves the others as they are), and the commit
/// is shared. The results come after the commit.
///
/// What it costs is kept low thus: an operation whose hash the store already holds is answered
/// "already stored" from its header's hash, without a signature check (the stored copy passed
/// one, and the same hash means the same header); a verified item's signature is not checked
/// again; the signatures that are left are checked on `verifiers` when given, else on the
/// calling thread, before the transaction begins. The statements run on `connection`, by the
/// calling thread, when given, else on the store's pool.
///
/// `items` must stay alive until the task has finished: await it at once.
platform::runtime::Task<std::vector<IngestResult>>
ingest_operations(store::SqliteStore& store, std::span<const IngestItem> items,
                  platform::runtime::WorkerPool* verifiers = nullptr,
                  store::SqliteStore::ThreadConnection* connection = nullptr);

/// For a caller that checks the next batches while the one before is stored: the part of
/// `ingest_operations` before the transaction, in two steps, so that the look-ups of one batch
/// can run while the signatures of the batch before are checked. The outcomes hold one for each
/// item that the checks settled (a refusal, or "already stored"), and none for those left to the
/// transaction.
using IngestChecks = std::vector<std::optional<IngestResult>>;
struct IngestChecking {
    IngestChecks outcomes;
    /// For each item, whether it names its header's hash; only those may be answered from the
    /// store, as the hash is all that the store is asked about.
    std::vector<bool> own_hash;
};
/// The checks that need no signature check: the fields of the verified items, and the store's
/// answer for the hashes of the others.
platform::runtime::Task<IngestChecking>
look_up_operations(store::SqliteStore& store, std::span<const IngestItem> items,
                   store::SqliteStore::ThreadConnection* connection = nullptr);
/// The signature checks of the unverified items still unanswered; `checking` then holds every
/// outcome that needs no transaction.
platform::runtime::Task<void> verify_operations(std::span<const IngestItem> items,
                                                IngestChecking& checking,
                                                platform::runtime::WorkerPool* verifiers = nullptr);
/// The rest: stores the items that `checks` left open; the results, as `ingest_operations`.
platform::runtime::Task<std::vector<IngestResult>>
store_checked(store::SqliteStore& store, std::span<const IngestItem> items, IngestChecks checks,
              store::SqliteStore::ThreadConnection* connection = nullptr);

/// The same for one operation.
platform::runtime::Task<IngestResult> ingest_operation(store::SqliteStore& store, IngestItem item);

} // namespace corvane::stream
