#include "corvane/stream/ingest/ingest.hpp"

#include <optional>

namespace corvane::stream {
namespace {

using store::StoreResult;
using store::Transaction;

/// Backlink rules of one operation against its log as the transaction sees it; nothing, or the
/// refusal.
StoreResult<std::optional<core::OperationError>> check_against_log(Transaction& transaction,
                                                                   const IngestItem& item) {
    const core::Header& header = item.operation.header;
    if (header.seq_num > 0 && item.prune_flag)
        return std::nullopt;
    auto latest = transaction.latest_operation(header.verifying_key, item.log_id);
    if (!latest)
        return std::unexpected(latest.error());
    if (!*latest) {
        if (header.seq_num == 0)
            return std::nullopt;
        return core::OperationError(core::operation_error::MissingBacklink{});
    }
    auto valid = core::validate_backlink((*latest)->header, header);
    if (!valid)
        return valid.error();
    return std::nullopt;
}

/// Stores one checked operation: the outcome, or the refusal.
StoreResult<IngestResult> store_one(Transaction& transaction, const IngestItem& item) {
    auto known = transaction.has_operation(item.operation.hash);
    if (!known)
        return std::unexpected(known.error());
    if (*known)
        return IngestOutcome::AlreadyStored;
    auto refusal = check_against_log(transaction, item);
    if (!refusal)
        return std::unexpected(refusal.error());
    if (*refusal)
        return IngestResult(std::unexpected(ingest_error::InvalidOperation{**refusal}));
    if (auto inserted = transaction.insert_operation(item.operation); !inserted) {
        return std::unexpected(inserted.error());
    }
    if (auto added =
            transaction.add_topic_log(item.topic, item.operation.header.verifying_key, item.log_id);
        !added) {
        return std::unexpected(added.error());
    }
    return IngestOutcome::Stored;
}

} // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<IngestResult> ingest_operation(store::SqliteStore& store, IngestItem item) {
    std::vector<IngestItem> items;
    items.push_back(std::move(item));
    auto results = co_await ingest_operations(store, std::move(items));
    co_return std::move(results.front());
}

// NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): awaited at once
platform::runtime::Task<std::vector<IngestResult>>
ingest_operations(store::SqliteStore& store, std::vector<IngestItem> items) {
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    std::vector<std::optional<IngestResult>> results(items.size());
    bool any_valid = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (auto valid = core::validate_operation(items[i].operation, items[i].log_id); !valid) {
            results[i] = std::unexpected(ingest_error::InvalidOperation{valid.error()});
        } else {
            any_valid = true;
        }
    }
    if (any_valid) {
        auto stored = co_await store.transaction(
            [&](Transaction& transaction) -> StoreResult<std::vector<std::optional<IngestResult>>> {
                auto outcomes = results;
                bool wrote = false;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (outcomes[i])
                        continue;
                    auto outcome = store_one(transaction, items[i]);
                    if (!outcome)
                        return std::unexpected(outcome.error());
                    wrote = wrote || (*outcome && **outcome == IngestOutcome::Stored);
                    outcomes[i] = *std::move(outcome);
                }
                if (!wrote)
                    transaction.abandon();
                return outcomes;
            });
        if (stored) {
            results = *std::move(stored);
        } else {
            for (auto& result : results) {
                if (!result || *result)
                    result = std::unexpected(ingest_error::Storage{stored.error()});
            }
        }
    }
    std::vector<IngestResult> out;
    out.reserve(results.size());
    for (auto& result : results)
        out.push_back(*std::move(result));
    co_return out;
}

} // namespace corvane::stream
