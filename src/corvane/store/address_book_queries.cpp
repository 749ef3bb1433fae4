// The statements on the address-book tables: one row per known node, and which topics each node
// is known to follow. Node and topic ids are hex text here; every value is a bound parameter.

#include "corvane/store/store_connection.hpp"
#include "corvane/store/transaction.hpp"

#include <fmt/format.h>

namespace corvane::store {
namespace {

using platform::sql::Value;

/// "?, ?, ?" for `count` parameters; empty for none, which SQL's IN reads as the empty list.
std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += i == 0 ? "?" : ", ?";
    return out;
}

// Expects the encoded record in column 0, so every query whose rows come here selects node_info
// first.
StoreResult<addrs::NodeInfo> read_node_info(const platform::sql::Row& row) {
    auto info = addrs::NodeInfo::decode(row.blob(0).value_or(platform::ByteView{}));
    if (!info)
        return std::unexpected(
            decode_error("node_info", value_decode_error::DecodeCbor{info.error()}));
    return *std::move(info);
}

/// The records of `rows`, passing over any that do not decode: one damaged row must not hide
/// every other node.
std::vector<addrs::NodeInfo> decodable_node_infos(const platform::sql::Rows& rows) {
    std::vector<addrs::NodeInfo> infos;
    for (const auto& row : rows) {
        // The decode error is dropped, so the list can be shorter than the rows and the caller is
        // not told.
        if (auto info = read_node_info(row))
            infos.push_back(*std::move(info));
    }
    return infos;
}

} // namespace

// An unknown node is an empty optional, not an error. A row that exists but does not decode is an
// error, unlike in the list queries, which pass over it.
StoreResult<std::optional<addrs::NodeInfo>>
StoreConnection::select_node_info(const core::VerifyingKey& node_id) {
    const Value params[] = {node_id.to_hex()};
    auto rows = query("SELECT node_info FROM node_infos_v1 WHERE node_id = ?", params);
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty())
        return std::nullopt;
    return read_node_info(rows->front());
}

StoreResult<std::set<core::Topic>>
StoreConnection::select_node_topics(const core::VerifyingKey& node_id) {
    const Value params[] = {node_id.to_hex()};
    auto rows = query("SELECT topic_id FROM topics2node_infos_v1 WHERE node_id = ?", params);
    if (!rows)
        return std::unexpected(rows.error());
    std::set<core::Topic> topics;
    for (const auto& row : *rows) {
        auto topic = core::Topic::from_str(row.text(0).value_or(""));
        // One unreadable topic id fails the whole call, so the caller never takes a partial set
        // for the complete one.
        if (!topic)
            return std::unexpected(
                decode_error("topic_id", value_decode_error::Topic{topic.error()}));
        topics.insert(*topic);
    }
    return topics;
}

// Finds the nodes that follow at least one of the given topics. With no topics the IN list is
// empty and matches nothing, so the result is empty as well.
StoreResult<std::vector<addrs::NodeInfo>>
StoreConnection::select_node_infos_by_topics(std::span<const core::Topic> topics) {
    std::vector<Value> params;
    for (const auto& topic : topics)
        params.push_back(topic.to_hex());
    // Only question marks are formatted into the statement; the ids themselves are bound, and
    // their number must equal that of the marks. The WHERE clause on the link table drops nodes
    // without a link, so the LEFT JOIN acts as an inner one. Grouping by node id gives a node one
    // row even if it follows several of the topics.
    auto rows =
        query(fmt::format("SELECT node_infos_v1.node_info FROM node_infos_v1 LEFT JOIN "
                          "topics2node_infos_v1 ON node_infos_v1.node_id = "
                          "topics2node_infos_v1.node_id WHERE topics2node_infos_v1.topic_id "
                          "IN ({}) GROUP BY node_infos_v1.node_id",
                          placeholders(params.size())),
              params);
    if (!rows)
        return std::unexpected(rows.error());
    return decodable_node_infos(*rows);
}

StoreResult<std::vector<addrs::NodeInfo>> StoreConnection::select_all_node_infos() {
    auto rows = query("SELECT node_info FROM node_infos_v1", {});
    if (!rows)
        return std::unexpected(rows.error());
    return decodable_node_infos(*rows);
}

// Counts rows by their bootstrap column without decoding the records, so a damaged record is
// counted too.
StoreResult<std::int64_t> StoreConnection::count_bootstrap_nodes() {
    auto rows = query("SELECT COUNT(node_id) FROM node_infos_v1 WHERE bootstrap = TRUE", {});
    if (!rows)
        return std::unexpected(rows.error());
    return rows->empty() ? 0 : rows->front().integer(0).value_or(0);
}

// SQLite orders the bootstrap rows randomly and keeps one. No bootstrap node gives an empty
// optional; if the chosen row does not decode, that is an error and no other row is tried.
StoreResult<std::optional<addrs::NodeInfo>> StoreConnection::random_bootstrap_node() {
    auto rows = query(
        "SELECT node_info FROM node_infos_v1 WHERE bootstrap = TRUE ORDER BY RANDOM() LIMIT 1", {});
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty())
        return std::nullopt;
    return read_node_info(rows->front());
}

// Returns true when the node was not known before, false when an existing row was replaced.
StoreResult<bool> Transaction::insert_node_info(const addrs::NodeInfo& info) {
    const Value id[] = {info.node_id.to_hex()};
    // Has to run before the insert, since afterwards the row exists either way and the upsert does
    // not tell which path it took.
    auto count = query("SELECT COUNT(*) FROM node_infos_v1 WHERE node_id = ?", id);
    if (!count)
        return std::unexpected(count.error());
    // The upsert's conflict target requires node_id to be unique, so the count is 0 for a new node
    // or 1 for a known one.
    const bool is_new = count->front().integer(0).value_or(0) != 1;
    const Value params[] = {info.node_id.to_hex(), info.encode(),
                            std::int64_t{info.bootstrap ? 1 : 0}};
    // The bootstrap column repeats the flag from the record so that SQL can filter on it; both are
    // updated together to keep them in step.
    auto inserted = execute("INSERT INTO node_infos_v1 ( node_id, node_info, bootstrap ) VALUES "
                            "(?, ?, ?) ON CONFLICT(node_id) DO UPDATE SET node_info = "
                            "EXCLUDED.node_info, bootstrap = EXCLUDED.bootstrap",
                            params);
    if (!inserted)
        return std::unexpected(inserted.error());
    return is_new;
}

// RETURNING yields a row for what was deleted, which is how the result tells a removed node from
// one that had no record.
StoreResult<bool> Transaction::remove_node_info(const core::VerifyingKey& node_id) {
    const Value params[] = {node_id.to_hex()};
    auto removed = query("DELETE FROM node_infos_v1 WHERE node_id = ? RETURNING node_id", params);
    if (!removed)
        return std::unexpected(removed.error());
    // Runs even if no record was found, so topic links without a node record are cleared as well.
    if (auto links = execute("DELETE FROM topics2node_infos_v1 WHERE node_id = ?", params);
        !links) {
        return std::unexpected(links.error());
    }
    return !removed->empty();
}

// Removes the nodes whose updated_at lies more than `max_age` back, together with their topic
// links, and returns their keys. With an age of 3600 at time 10000 the limit is 6400: a row at
// 6399 goes, one at exactly 6400 stays.
StoreResult<std::vector<core::VerifyingKey>>
Transaction::purge_stale_node_infos(std::chrono::seconds max_age) {
    const Value age[] = {static_cast<std::int64_t>(max_age.count())};
    auto rows = query(
        "DELETE FROM node_infos_v1 WHERE updated_at < UNIXEPOCH() - ? RETURNING node_id", age);
    if (!rows)
        return std::unexpected(rows.error());
    std::vector<Value> ids;
    std::vector<core::VerifyingKey> removed;
    for (const auto& row : *rows) {
        const auto text = row.text(0).value_or("");
        // The id is kept as the text that was stored, so the links are removed even for a node
        // whose id does not parse as a key. Such a node is missing from the returned keys.
        ids.push_back(std::string(text));
        if (auto key = core::VerifyingKey::from_str(text))
            removed.push_back(*key);
    }
    auto links = execute(fmt::format("DELETE FROM topics2node_infos_v1 WHERE node_id IN ({})",
                                     placeholders(ids.size())),
                         ids);
    if (!links)
        return std::unexpected(links.error());
    return removed;
}

// Replaces the node's topics as a whole: no topics leaves it with no links. An error midway
// returns with the old links already deleted in this transaction and perhaps some of the new ones
// added.
StoreResult<void> Transaction::set_node_topics(const core::VerifyingKey& node_id,
                                               std::span<const core::Topic> topics) {
    const Value id[] = {node_id.to_hex()};
    if (auto cleared = execute("DELETE FROM topics2node_infos_v1 WHERE node_id = ?", id);
        !cleared) {
        return cleared;
    }
    for (const auto& topic : topics) {
        const Value link[] = {node_id.to_hex(), topic.to_hex()};
        // OR IGNORE lets a topic that is repeated in the span pass without a uniqueness error.
        auto added = execute(
            "INSERT OR IGNORE INTO topics2node_infos_v1 ( node_id, topic_id ) VALUES (?, ?)", link);
        if (!added)
            return added;
    }
    return {};
}

} // namespace corvane::store
