#include "corvane/stream/ingest/ingest.hpp"

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace corvane::stream {
namespace {

using store::StoreConnection;
using store::StoreResult;
using store::Transaction;

using Outcomes = IngestChecks;

IngestResult refused(core::OperationError error) {
    return std::unexpected(ingest_error::InvalidOperation{std::move(error)});
}

/// Where the statements run: on the store's pool, or on the calling thread's own connection.
class StoreRoute {
public:
    StoreRoute(store::SqliteStore& store, store::SqliteStore::ThreadConnection* own)
        : store_(&store), own_(own) {}

    template <typename F>
    platform::runtime::Task<std::invoke_result_t<F, StoreConnection&>> read(F work) const {
        if (own_)
            co_return own_->run(std::move(work));
        co_return co_await store_->on_pool(std::move(work));
    }

    template <typename F>
    platform::runtime::Task<std::invoke_result_t<F, Transaction&>> write(F work) const {
        co_return co_await store_->transaction_on(own_, std::move(work));
    }

private:
    store::SqliteStore* store_;
    store::SqliteStore::ThreadConnection* own_;
};

/// The latest operation of each log as the transaction has left it, the topic memberships and
/// the operations it has written, so that a run of one log's operations reads the log's latest
/// row once and writes its membership once, not once for each operation, and an operation handed
/// in twice is found stored without a statement.
class LatestOfLogs {
public:
    StoreResult<const std::optional<core::Header>*>
    latest(Transaction& transaction, const core::VerifyingKey& author, const core::LogId& log_id) {
        const Key key{author, log_id};
        if (auto known = latest_.find(key); known != latest_.end())
            return &known->second;
        auto read = transaction.latest_operation(author, log_id);
        if (!read)
            return std::unexpected(read.error());
        std::optional<core::Header> header;
        if (*read)
            header = std::move((*read)->header);
        return &latest_.emplace(key, std::move(header)).first->second;
    }

    /// The item's operation was stored with its membership; an operation stored past a pruned
    /// part may lie below the latest.
    void stored(const IngestItem& item) {
        const auto& header = item.operation().header;
        auto& latest = latest_[Key{header.verifying_key, item.log_id()}];
        if (!latest || latest->seq_num < header.seq_num)
            latest = header;
        members_.insert(Member{item.topic(), header.verifying_key, item.log_id()});
        hashes_.insert(item.operation().hash);
    }

    /// Whether the transaction has stored the operation of this hash.
    bool holds(const core::Hash& hash) const { return hashes_.contains(hash); }

    /// Whether the transaction has written the item's topic membership already.
    bool member(const IngestItem& item) const {
        return members_.contains(
            Member{item.topic(), item.operation().header.verifying_key, item.log_id()});
    }

private:
    using Key = std::pair<core::VerifyingKey, core::LogId>;
    using Member = std::tuple<core::Topic, core::VerifyingKey, core::LogId>;
    std::map<Key, std::optional<core::Header>> latest_;
    std::set<Member> members_;
    std::set<core::Hash> hashes_;
};

/// Backlink rules of one operation against its log as the transaction sees it; nothing, or the
/// refusal.
StoreResult<std::optional<core::OperationError>>
check_against_log(Transaction& transaction, LatestOfLogs& logs, const IngestItem& item) {
    const core::Header& header = item.operation().header;
    if (header.seq_num > 0 && item.prune_flag())
        return std::nullopt;
    auto latest = logs.latest(transaction, header.verifying_key, item.log_id());
    if (!latest)
        return std::unexpected(latest.error());
    if (!**latest) {
        if (header.seq_num == 0)
            return std::nullopt;
        return core::OperationError(core::operation_error::MissingBacklink{});
    }
    auto valid = core::validate_backlink(***latest, header);
    if (!valid)
        return valid.error();
    return std::nullopt;
}

/// Stores one checked operation, which the store did not hold when the transaction began: the
/// outcome, or the refusal.
StoreResult<IngestResult> store_one(Transaction& transaction, LatestOfLogs& logs,
                                    const IngestItem& item) {
    const auto& operation = item.operation();
    if (logs.holds(operation.hash))
        return Ingested::AlreadyStored;
    auto refusal = check_against_log(transaction, logs, item);
    if (!refusal)
        return std::unexpected(refusal.error());
    if (*refusal)
        return refused(**refusal);
    if (auto inserted = transaction.insert_operation(operation); !inserted)
        return std::unexpected(inserted.error());
    if (logs.member(item))
        return Ingested::Stored;
    if (auto added =
            transaction.add_topic_log(item.topic(), operation.header.verifying_key, item.log_id());
        !added) {
        return std::unexpected(added.error());
    }
    return Ingested::Stored;
}

/// The checks that need neither the store nor a signature check, for the items that a sync
/// session verified; for the others, whether they name their header's hash. Only those that do
/// may be answered from the store, as the hash is all that the store is asked about.
std::vector<bool> check_alone(std::span<const IngestItem> items, Outcomes& outcomes) {
    std::vector<bool> own_hash(items.size(), true);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (!item.verified()) {
            own_hash[i] = core::validate_hash(item.operation()).has_value();
        } else if (auto valid = core::validate_fields(item.operation(), item.log_id()); !valid) {
            outcomes[i] = refused(valid.error());
        }
    }
    return own_hash;
}

/// Answers the unverified items whose hash is stored already; a failed look-up answers none,
/// and the transaction looks again.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<void> answer_stored(const StoreRoute& store,
                                            std::span<const IngestItem> items,
                                            const std::vector<bool>& own_hash, Outcomes& outcomes) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!outcomes[i] && !items[i].verified() && own_hash[i])
            asked.push_back(i);
    }
    if (asked.empty())
        co_return;
    std::vector<core::Hash> hashes;
    hashes.reserve(asked.size());
    for (const auto i : asked)
        hashes.push_back(items[i].operation().hash);
    auto known = co_await store.read(
        [&hashes](StoreConnection& connection) { return connection.has_operations(hashes); });
    if (!known)
        co_return;
    for (std::size_t k = 0; k < asked.size(); ++k) {
        if (!(*known)[k])
            continue;
        const auto& item = items[asked[k]];
        auto valid = core::validate_fields(item.operation(), item.log_id());
        outcomes[asked[k]] = valid ? IngestResult(Ingested::AlreadyStored) : refused(valid.error());
    }
}

/// Checks the signatures and the other fields of the unverified items still unanswered, and
/// last whether they name their own hash, so that a forged hash is refused as such only once
/// everything else about the operation holds.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<void> verify(std::span<const IngestItem> items,
                                     const std::vector<bool>& own_hash, Outcomes& outcomes,
                                     platform::runtime::WorkerPool* verifiers) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    std::vector<std::size_t> checked;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!outcomes[i] && !items[i].verified())
            checked.push_back(i);
    }
    std::vector<std::optional<core::OperationError>> failures(checked.size());
    auto check = [&](std::size_t k) {
        const auto i = checked[k];
        if (auto valid = core::validate_operation(items[i].operation(), items[i].log_id());
            !valid) {
            failures[k] = valid.error();
        } else if (!own_hash[i]) {
            failures[k] = core::OperationError(core::operation_error::HashMismatch{});
        }
    };
    if (verifiers) {
        co_await verifiers->for_each(checked.size(), check);
    } else {
        for (std::size_t k = 0; k < checked.size(); ++k)
            check(k);
    }
    for (std::size_t k = 0; k < checked.size(); ++k) {
        if (failures[k])
            outcomes[checked[k]] = refused(*std::move(failures[k]));
    }
}

/// Stores the items still unanswered, each in a savepoint of one shared transaction.
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<void> store_pending(const StoreRoute& store,
                                            std::span<const IngestItem> items, Outcomes& outcomes) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!outcomes[i])
            pending.push_back(i);
    }
    if (pending.empty())
        co_return;
    auto stored = co_await store.write(
        [items, &pending](Transaction& transaction) -> StoreResult<std::vector<IngestResult>> {
            // One statement asks whether the store holds them, not one for each; which of them
            // the transaction stores itself, it remembers.
            std::vector<core::Hash> hashes;
            hashes.reserve(pending.size());
            for (const auto i : pending)
                hashes.push_back(items[i].operation().hash);
            auto known = transaction.has_operations(hashes);
            if (!known)
                return std::unexpected(known.error());
            LatestOfLogs logs;
            std::vector<IngestResult> results;
            bool wrote = false;
            for (std::size_t k = 0; k < pending.size(); ++k) {
                const auto i = pending[k];
                if ((*known)[k]) {
                    results.emplace_back(Ingested::AlreadyStored);
                    continue;
                }
                auto outcome = transaction.savepoint(
                    [&](Transaction& piece) { return store_one(piece, logs, items[i]); });
                if (!outcome) {
                    // A failure that ended the whole transaction leaves nothing to go on with.
                    if (!transaction.intact())
                        return std::unexpected(outcome.error());
                    results.push_back(std::unexpected(ingest_error::Storage{outcome.error()}));
                    continue;
                }
                if (*outcome && **outcome == Ingested::Stored) {
                    logs.stored(items[i]);
                    wrote = true;
                }
                results.push_back(*std::move(outcome));
            }
            if (!wrote)
                transaction.abandon();
            return results;
        });
    for (std::size_t k = 0; k < pending.size(); ++k) {
        if (stored) {
            outcomes[pending[k]] = std::move((*stored)[k]);
        } else {
            outcomes[pending[k]] = std::unexpected(ingest_error::Storage{stored.error()});
        }
    }
}

} // namespace

platform::runtime::Task<IngestChecking>
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
look_up_operations(store::SqliteStore& store, std::span<const IngestItem> items,
                   store::SqliteStore::ThreadConnection* connection) {
    IngestChecking checking{Outcomes(items.size()), {}};
    checking.own_hash = check_alone(items, checking.outcomes);
    co_await answer_stored(StoreRoute(store, connection), items, checking.own_hash,
                           checking.outcomes);
    co_return checking;
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<void> verify_operations(std::span<const IngestItem> items,
                                                IngestChecking& checking,
                                                platform::runtime::WorkerPool* verifiers) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_await verify(items, checking.own_hash, checking.outcomes, verifiers);
}

platform::runtime::Task<std::vector<IngestResult>>
// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
store_checked(store::SqliteStore& store, std::span<const IngestItem> items, IngestChecks checks,
              store::SqliteStore::ThreadConnection* connection) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_await store_pending(StoreRoute(store, connection), items, checks);
    std::vector<IngestResult> results;
    results.reserve(checks.size());
    for (auto& outcome : checks)
        results.push_back(*std::move(outcome));
    co_return results;
}

platform::runtime::Task<std::vector<IngestResult>>
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
ingest_operations(store::SqliteStore& store, std::span<const IngestItem> items,
                  platform::runtime::WorkerPool* verifiers,
                  store::SqliteStore::ThreadConnection* connection) {
    auto checking = co_await look_up_operations(store, items, connection);
    co_await verify_operations(items, checking, verifiers);
    co_return co_await store_checked(store, items, std::move(checking.outcomes), connection);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<IngestResult> ingest_operation(store::SqliteStore& store, IngestItem item) {
    auto results = co_await ingest_operations(store, std::span<const IngestItem>(&item, 1));
    co_return std::move(results.front());
}

} // namespace corvane::stream
