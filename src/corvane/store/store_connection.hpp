#pragma once

#include "corvane/addrs/node_info.hpp"
#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/store/cursor.hpp"
#include "corvane/store/errors.hpp"
#include "platform/base/result.hpp"
#include "platform/sql/value.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace platform::sql {
class Connection;
}

namespace corvane::store {

template <typename T> using StoreResult = platform::Result<T, SqliteError>;

/// For one author: the highest stored sequence number of each log.
using LogHeights = std::map<core::LogId, std::uint64_t>;
/// For one topic: each author with its log ids, in the order the rows came.
using TopicLogs = std::map<core::VerifyingKey, std::vector<core::LogId>>;

/// Totals over a range of one log.
struct LogSize {
    std::uint64_t header_bytes;
    std::uint64_t payload_bytes;
    std::uint64_t operation_count;

    bool operator==(const LogSize&) const = default;
};

/// The store's statements on one connection, run on the worker thread that owns it: a pooled
/// connection of its own, or the connection of the store's one transaction (`Transaction`),
/// which also sees what the transaction has written.
class StoreConnection {
public:
    StoreResult<bool> has_operation(const core::Hash& hash);
    /// For each of `hashes`, whether it is stored: the same as `has_operation` for each, with a
    /// statement for a whole batch of them.
    StoreResult<std::vector<bool>> has_operations(std::span<const core::Hash> hashes);
    StoreResult<std::optional<core::Operation>> get_operation(const core::Hash& hash);
    /// The operation of the log with the highest sequence number.
    StoreResult<std::optional<core::Operation>> latest_operation(const core::VerifyingKey& author,
                                                                 const core::LogId& log_id);
    StoreResult<TopicLogs> get_topic_logs(const core::Topic& topic);
    StoreResult<LogHeights> get_log_heights(const core::VerifyingKey& author,
                                            std::span<const core::LogId> log_ids);
    /// Totals of the operations after `from` (from the first when absent) up to `to` included
    /// (to the last when absent); none when the range holds no operation.
    StoreResult<std::optional<LogSize>> get_log_size(const core::VerifyingKey& author,
                                                     const core::LogId& log_id,
                                                     std::optional<std::uint64_t> from,
                                                     std::optional<std::uint64_t> to);
    /// The operations of that range, in ascending sequence order: the first `limit` of them
    /// when a limit is given, so that a long log can be read in bounded pieces.
    StoreResult<std::vector<core::Operation>>
    get_log_range(const core::VerifyingKey& author, const core::LogId& log_id,
                  std::optional<std::uint64_t> from, std::optional<std::uint64_t> to,
                  std::optional<std::uint32_t> limit = std::nullopt);
    /// Removes the operations of the log before `seq_num`; answers how many went.
    StoreResult<std::uint64_t> delete_operations_before(const core::VerifyingKey& author,
                                                        const core::LogId& log_id,
                                                        std::uint64_t seq_num);
    /// The cursor stored under `name`, or an empty one of that name.
    StoreResult<Cursor> select_cursor(std::string_view name);

    // The address book's reads (its writes are the transaction's).
    StoreResult<std::optional<addrs::NodeInfo>> select_node_info(const core::VerifyingKey& node_id);
    StoreResult<std::set<core::Topic>> select_node_topics(const core::VerifyingKey& node_id);
    /// Every node linked to one of `topics`, once. Records that do not decode are passed over.
    StoreResult<std::vector<addrs::NodeInfo>>
    select_node_infos_by_topics(std::span<const core::Topic> topics);
    /// Every stored node. Records that do not decode are passed over.
    StoreResult<std::vector<addrs::NodeInfo>> select_all_node_infos();
    StoreResult<std::int64_t> count_bootstrap_nodes();
    StoreResult<std::optional<addrs::NodeInfo>> random_bootstrap_node();

protected:
    virtual ~StoreConnection() = default;
    /// The connection to run on, or why there is none to run on.
    virtual StoreResult<platform::sql::Connection*> connection() = 0;

    /// Runs one statement on `connection()` and returns its rows.
    StoreResult<platform::sql::Rows> query(std::string_view sql,
                                           std::span<const platform::sql::Value> params);
    /// Runs one statement on `connection()` for its effect.
    StoreResult<void> execute(std::string_view sql, std::span<const platform::sql::Value> params);
    /// Runs one statement on `connection()`; answers how many rows it changed.
    StoreResult<std::uint64_t> count_changes(std::string_view sql,
                                             std::span<const platform::sql::Value> params);
};

} // namespace corvane::store
