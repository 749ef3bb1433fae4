/*
 * Holds the database schema as SQL scripts and lists them in the order in which they build on each
 * other. The statements elsewhere in the store are written against the schema as it stands after
 * the last step, so a column may carry another name there than in the script that created it.
 */
#include "corvane/store/migrations.hpp"

#include <array>

namespace corvane::store {
namespace {

// Unsigned 64-bit numbers are decimal TEXT: SQLite has no unsigned integer. The log index lets
// the latest operation of a log, and a log's range, be found without a scan of every operation.
constexpr std::string_view create_operations = R"(
CREATE TABLE IF NOT EXISTS operations_v1 (
    hash TEXT NOT NULL PRIMARY KEY,
    log_id TEXT NOT NULL,
    version TEXT NOT NULL,
    public_key TEXT NOT NULL,
    signature TEXT NOT NULL,
    payload_size TEXT NOT NULL,
    payload_hash TEXT NULL,
    timestamp TEXT NOT NULL,
    seq_num TEXT NOT NULL,
    header BLOB NOT NULL,
    header_size TEXT NOT NULL,
    body BLOB NULL
);
CREATE INDEX ix_operations_log_v1 ON operations_v1 (public_key, log_id, CAST(seq_num AS NUMERIC));
)";

// A `queue_index` can be held by one row only, and a new row counts as queued unless the insert
// says otherwise. A pending row is unique by all four columns together, so the same parent may
// appear under several digests.
constexpr std::string_view create_ordering = R"(
CREATE TABLE IF NOT EXISTS orderer_ready_v1 (
    id TEXT NOT NULL PRIMARY KEY,
    queue_index INTEGER NOT NULL UNIQUE,
    in_queue BOOLEAN NOT NULL DEFAULT TRUE
);
CREATE TABLE IF NOT EXISTS orderer_pending_v1 (
    id TEXT NOT NULL,
    child_id TEXT NOT NULL,
    parent_id TEXT NOT NULL,
    set_digest TEXT NOT NULL
);
CREATE UNIQUE INDEX ux_orderer_pending_v1 ON orderer_pending_v1 (id, child_id, parent_id, set_digest);
CREATE INDEX ix_orderer_pending_id_v1 ON orderer_pending_v1 (id);
CREATE INDEX ix_orderer_pending_child_id_set_digest_v1 ON orderer_pending_v1 (child_id, set_digest);
)";

// The unique constraint stores each triple once. Its index starts with `topic`, which also serves
// the lookup by topic in `get_topic_logs`.
constexpr std::string_view create_topics = R"(
CREATE TABLE IF NOT EXISTS topics_v1 (
    topic BLOB NOT NULL,
    author VARCHAR(64) NOT NULL,
    data_id BLOB NOT NULL,
    UNIQUE (topic, author, data_id)
);
)";

// The trigger fires on updates that name `node_info`, so changing `bootstrap` alone leaves
// `updated_at` as it was. Its own update sets only `updated_at` and therefore does not fire it
// again.
constexpr std::string_view create_address_book = R"(
CREATE TABLE IF NOT EXISTS node_infos_v1 (
    node_id VARCHAR(64) NOT NULL PRIMARY KEY,
    node_info BLOB NOT NULL,
    bootstrap BOOLEAN NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT (UNIXEPOCH()),
    updated_at INTEGER NOT NULL DEFAULT (UNIXEPOCH())
);
CREATE TRIGGER tg_node_infos_updated_at_v1 UPDATE OF node_info ON node_infos_v1
BEGIN
    UPDATE node_infos_v1 SET updated_at = UNIXEPOCH() WHERE node_id = OLD.node_id;
END;
CREATE TABLE IF NOT EXISTS topics2node_infos_v1 (
    node_id VARCHAR(64) NOT NULL,
    topic_id VARCHAR(64) NOT NULL
);
CREATE UNIQUE INDEX ux_topics2node_infos_v1 ON topics2node_infos_v1 (node_id, topic_id);
)";

// One row for each cursor name; the blob is what `Cursor::decode` reads.
constexpr std::string_view create_cursors = R"(
CREATE TABLE IF NOT EXISTS cursors_v1 (
    name TEXT NOT NULL PRIMARY KEY,
    cursor BLOB NOT NULL
);
)";

constexpr std::string_view create_groups = R"(
CREATE TABLE IF NOT EXISTS groups_v1 (
    id BLOB NOT NULL PRIMARY KEY,
    state BLOB NOT NULL
);
)";

// SQLite carries the rename into the index on this column, so `ix_operations_log_v1` need not be
// rebuilt.
constexpr std::string_view rename_public_key = R"(
ALTER TABLE operations_v1 RENAME COLUMN public_key TO verifying_key;
)";

// The rename needs the table from the first step, and the queries on operations need the rename. A
// new step goes at the end with a higher number, and the array's size grows with it.
constexpr std::array<platform::sql::Migration, 7> all_migrations{{
    {20250928132835, "create operations", create_operations},
    {20250928132846, "create ordering", create_ordering},
    {20260217222329, "create topics", create_topics},
    {20260218092319, "create address book", create_address_book},
    {20260325101801, "create cursors", create_cursors},
    {20260327075331, "create groups", create_groups},
    {20260515072908, "rename public key to verifying key", rename_public_key},
}};

} // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const platform::sql::Migration> migrations() {
    return all_migrations;
}

} // namespace corvane::store
