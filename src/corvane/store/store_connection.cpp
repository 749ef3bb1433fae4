/*
 * Implements the store's reads, and its delete of old operations, as SQL over whatever connection
 * the derived class supplies. Each method binds its arguments in their column form (hex, decimal
 * text or CBOR), runs the statement through `query` or `count_changes`, and decodes the rows into
 * core types. A row that does not decode fails the whole call instead of being skipped. Finding
 * nothing is not an error: it gives false, an empty container, no value or a fresh cursor.
 */
#include "corvane/store/store_connection.hpp"

#include "corvane/store/columns.hpp"
#include "platform/sql/connection.hpp"

#include <fmt/format.h>

namespace corvane::store {
namespace {

using platform::sql::Value;

// Sequence numbers are text, and as text "10" sorts before "9", hence the casts. `CAST(seq_num AS
// NUMERIC)` repeats the expression in `ix_operations_log_v1`, because SQLite uses an index on an
// expression only where the query has the same one.
constexpr std::string_view range_condition =
    "verifying_key = ? AND log_id = ? AND CAST(seq_num AS NUMERIC) {} CAST(? as NUMERIC) "
    "AND CAST(seq_num AS NUMERIC) <= CAST(? as NUMERIC)";

/// The condition and its four parameters for a range of one log: after `from`, or from the
/// start, up to `to` included, or to the end.
struct LogRange {
    std::string condition;
    // In the order of the question marks in `condition`. A statement that adds parameters after
    // the condition must append them here.
    std::vector<Value> params;

    // The operator tells a missing `from` apart from 0: none gives ">= 0" and includes operation
    // 0, while 0 gives "> 0" and starts at 1. With `from` 4 and `to` 7 the range is 5, 6 and 7.
    LogRange(const core::VerifyingKey& author, const core::LogId& log_id,
             std::optional<std::uint64_t> from, std::optional<std::uint64_t> to)
        : condition(fmt::format(fmt::runtime(range_condition), from ? ">" : ">=")),
          params{author.to_hex(), cbor_identifier(log_id), decimal(from.value_or(0)),
                 decimal(to.value_or(UINT64_MAX))} {}
};

/// A stored key that does not parse: its hex and length failures are those of any 32-byte
/// identifier; bytes that are no curve point did not parse as what the column holds.
ValueDecodeError key_decode_error(const core::IdentityError& error) {
    if (const auto* length = error.get_if<core::identity_error::InvalidLength>()) {
        return value_decode_error::Topic{*length};
    }
    if (error.is<core::identity_error::InvalidHexEncoding>()) {
        return value_decode_error::Topic{core::identity_error::InvalidHexEncoding{}};
    }
    return value_decode_error::FromStr{};
}

} // namespace

// Asks for the connection on each call, so a derived class that cannot supply one fails here,
// before any SQL runs.
StoreResult<platform::sql::Rows> StoreConnection::query(std::string_view sql,
                                                        std::span<const Value> params) {
    auto db = connection();
    if (!db)
        return std::unexpected(db.error());
    auto rows = (*db)->query(sql, params);
    if (!rows)
        return std::unexpected(rows.error());
    return *std::move(rows);
}

StoreResult<void> StoreConnection::execute(std::string_view sql, std::span<const Value> params) {
    auto rows = query(sql, params);
    if (!rows)
        return std::unexpected(rows.error());
    return {};
}

// Goes to the connection's `execute` rather than through `query`, since it needs the number of
// changed rows and not the rows.
StoreResult<std::uint64_t> StoreConnection::count_changes(std::string_view sql,
                                                          std::span<const Value> params) {
    auto db = connection();
    if (!db)
        return std::unexpected(db.error());
    auto changed = (*db)->execute(sql, params);
    if (!changed)
        return std::unexpected(changed.error());
    return static_cast<std::uint64_t>(*changed);
}

StoreResult<bool> StoreConnection::has_operation(const core::Hash& hash) {
    const Value params[] = {hash.to_hex()};
    auto rows = query("SELECT 1 FROM operations_v1 WHERE hash = ?", params);
    if (!rows)
        return std::unexpected(rows.error());
    return !rows->empty();
}

StoreResult<std::vector<bool>> StoreConnection::has_operations(std::span<const core::Hash> hashes) {
    // A list of as many places as the next power of two, the last hash filling the rest: a few
    // statement texts, so that the prepared ones stay cached, for batches of every size.
    constexpr std::size_t most = 64;
    // One flag for each input hash, in input order. With no hashes the loop does not run and no
    // statement is sent.
    std::vector<bool> found(hashes.size(), false);
    for (std::size_t at = 0; at < hashes.size(); at += most) {
        const auto part = hashes.subspan(at, std::min(most, hashes.size() - at));
        std::vector<std::string> texts;
        texts.reserve(part.size());
        for (const auto& hash : part)
            texts.push_back(hash.to_hex());
        // Five hashes give 8 places, the fifth bound four times in all; repeats in an IN list do
        // not change its result. Seventy hashes make one statement of 64 places and one of 8 for
        // the remaining 6.
        std::size_t places = 1;
        while (places < part.size())
            places *= 2;
        std::vector<Value> params(texts.begin(), texts.end());
        params.resize(places, texts.back());
        std::string list = "?";
        for (std::size_t i = 1; i < places; ++i)
            list += ", ?";
        auto rows =
            query(fmt::format("SELECT hash FROM operations_v1 WHERE hash IN ( {} )", list), params);
        if (!rows)
            return std::unexpected(rows.error());
        for (const auto& row : *rows) {
            const auto text = row.text(0);
            // Rows come back in no promised order, so each is matched by its text. The search goes
            // on after a hit, because a hash given twice yields one row but must set both flags.
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (text && texts[i] == *text)
                    found[at + i] = true;
            }
        }
    }
    return found;
}

StoreResult<std::optional<core::Operation>> StoreConnection::get_operation(const core::Hash& hash) {
    const Value params[] = {hash.to_hex()};
    auto rows = query("SELECT hash, header, body FROM operations_v1 WHERE hash = ?", params);
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty())
        return std::nullopt;
    // The SELECT lists hash, header and body in this order because `read_operation` takes them by
    // position from column 0.
    return read_operation(rows->front());
}

StoreResult<std::optional<core::Operation>>
StoreConnection::latest_operation(const core::VerifyingKey& author, const core::LogId& log_id) {
    const Value params[] = {author.to_hex(), cbor_identifier(log_id)};
    // Ordering by the number makes 10 the latest after 9, where text order would pick 9. The log
    // index holds the same three keys, so SQLite can step to the end of the log instead of sorting
    // it.
    auto rows = query("SELECT hash, header, body FROM operations_v1 WHERE verifying_key = ? "
                      "AND log_id = ? ORDER BY CAST(seq_num AS NUMERIC) DESC LIMIT 1",
                      params);
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->empty())
        return std::nullopt;
    return read_operation(rows->front());
}

StoreResult<TopicLogs> StoreConnection::get_topic_logs(const core::Topic& topic) {
    const Value params[] = {cbor_identifier(topic)};
    auto rows = query("SELECT author, data_id FROM topics_v1 WHERE topic = ?", params);
    if (!rows)
        return std::unexpected(rows.error());
    TopicLogs logs;
    for (const auto& row : *rows) {
        auto author = core::VerifyingKey::from_str(row.text(0).value_or(""));
        if (!author)
            return std::unexpected(decode_error("author", key_decode_error(author.error())));
        auto log_id = read_identifier<core::LogIdTag>(row, 1, "data_id");
        if (!log_id)
            return std::unexpected(log_id.error());
        // The subscript creates the author's list at its first row, so the rows need not arrive
        // grouped by author.
        logs[*author].push_back(*log_id);
    }
    return logs;
}

StoreResult<LogHeights> StoreConnection::get_log_heights(const core::VerifyingKey& author,
                                                         std::span<const core::LogId> log_ids) {
    // The author is bound first, to match the first question mark; the log identifiers follow in
    // the order of their places.
    std::vector<Value> params{author.to_hex()};
    std::string placeholders;
    for (const auto& log_id : log_ids) {
        placeholders += placeholders.empty() ? "?" : ", ?";
        params.push_back(cbor_identifier(log_id));
    }
    // The maximum is taken over numbers and then cast back to text, the form `read_decimal`
    // expects. A log without operations forms no group, so it is absent from the result rather
    // than present with height 0.
    auto rows =
        query(fmt::format("SELECT log_id, CAST(MAX(CAST(seq_num AS NUMERIC)) AS TEXT) as seq_num "
                          "FROM operations_v1 WHERE verifying_key = ? AND log_id IN ( {} ) "
                          "GROUP BY log_id",
                          placeholders),
              params);
    if (!rows)
        return std::unexpected(rows.error());
    LogHeights heights;
    for (const auto& row : *rows) {
        auto log_id = read_identifier<core::LogIdTag>(row, 0, "log id");
        if (!log_id)
            return std::unexpected(log_id.error());
        auto height = read_decimal(row, 1, "seq num");
        if (!height)
            return std::unexpected(height.error());
        heights.emplace(*log_id, *height);
    }
    return heights;
}

StoreResult<std::optional<LogSize>> StoreConnection::get_log_size(const core::VerifyingKey& author,
                                                                  const core::LogId& log_id,
                                                                  std::optional<std::uint64_t> from,
                                                                  std::optional<std::uint64_t> to) {
    const LogRange range(author, log_id, from, to);
    auto rows = query(
        fmt::format("SELECT CAST(SUM(CAST(header_size AS NUMERIC)) AS TEXT) AS total_header_bytes, "
                    "CAST(SUM(CAST(payload_size AS NUMERIC)) AS TEXT) AS total_payload_bytes, "
                    "CAST(COUNT(*) AS TEXT) AS total_operation_count FROM operations_v1 WHERE {}",
                    range.condition),
        range.params);
    if (!rows)
        return std::unexpected(rows.error());
    // An aggregate without GROUP BY returns one row even when nothing matched, with a count of 0
    // but a NULL sum. `header_size` is never NULL in the table, so a NULL in column 0 means that
    // the range is empty.
    if (rows->empty() || rows->front().is_null(0))
        return std::nullopt;
    const auto& row = rows->front();
    auto header_bytes = read_decimal(row, 0, "header size");
    if (!header_bytes)
        return std::unexpected(header_bytes.error());
    auto payload_bytes = read_decimal(row, 1, "payload size");
    if (!payload_bytes)
        return std::unexpected(payload_bytes.error());
    auto count = read_decimal(row, 2, "operation count");
    if (!count)
        return std::unexpected(count.error());
    return LogSize{*header_bytes, *payload_bytes, *count};
}

StoreResult<std::vector<core::Operation>>
StoreConnection::get_log_range(const core::VerifyingKey& author, const core::LogId& log_id,
                               std::optional<std::uint64_t> from, std::optional<std::uint64_t> to,
                               std::optional<std::uint32_t> limit) {
    // Not const, unlike in `get_log_size`: the limit is appended as the fifth parameter, for the
    // question mark that follows the condition. A limit of 0 returns no operations, while no limit
    // returns the whole range.
    LogRange range(author, log_id, from, to);
    // A negative limit is none to SQLite, so that both forms share one cached statement.
    range.params.emplace_back(limit ? static_cast<std::int64_t>(*limit) : std::int64_t{-1});
    auto rows = query(fmt::format("SELECT hash, header, body FROM operations_v1 WHERE {} "
                                  "ORDER BY CAST(seq_num AS NUMERIC) LIMIT ?",
                                  range.condition),
                      range.params);
    if (!rows)
        return std::unexpected(rows.error());
    std::vector<core::Operation> operations;
    operations.reserve(rows->size());
    for (const auto& row : *rows) {
        auto operation = read_operation(row);
        if (!operation)
            return std::unexpected(operation.error());
        operations.push_back(*std::move(operation));
    }
    return operations;
}

StoreResult<std::uint64_t>
StoreConnection::delete_operations_before(const core::VerifyingKey& author,
                                          const core::LogId& log_id, std::uint64_t seq_num) {
    const Value params[] = {author.to_hex(), cbor_identifier(log_id), decimal(seq_num)};
    // The bound is exclusive: with `seq_num` 10, operations 0 to 9 go and 10 stays. The result is
    // the number of rows deleted, 0 if none were older.
    return count_changes("DELETE FROM operations_v1 WHERE verifying_key = ? AND log_id = ? AND "
                         "CAST(seq_num AS NUMERIC) < CAST(? as NUMERIC)",
                         params);
}

StoreResult<Cursor> StoreConnection::select_cursor(std::string_view name) {
    const Value params[] = {std::string(name)};
    auto rows = query("SELECT cursor FROM cursors_v1 WHERE name = ?", params);
    if (!rows)
        return std::unexpected(rows.error());
    // A name that was never stored gives an empty cursor under that name, so callers need no
    // separate case for a new stream. Nothing is written here.
    if (rows->empty())
        return Cursor{std::string(name), {}};
    auto cursor = Cursor::decode(rows->front().blob(0).value_or(platform::ByteView{}));
    if (!cursor) {
        return std::unexpected(
            decode_error("cursor", value_decode_error::DecodeCbor{cursor.error()}));
    }
    // The name in this cursor comes from the decoded blob, not from the `name` column that
    // selected the row.
    return *std::move(cursor);
}

} // namespace corvane::store
