/*
 * Runs the store's write statements inside one SQLite transaction and ends that transaction
 * exactly once. TransactionScope issues BEGIN, COMMIT and ROLLBACK directly on the connection,
 * while the work writes through a Transaction whose statements first pass the check in
 * `connection()`. Copies of a Transaction share one State, so closing it in the scope stops every
 * copy at once.
 */
#include "corvane/store/transaction.hpp"

#include "corvane/store/columns.hpp"
#include "platform/sql/connection.hpp"

namespace corvane::store {

using platform::sql::Null;
using platform::sql::Value;

Transaction::Transaction(platform::sql::Connection& connection)
    : state_(std::make_shared<State>(&connection, std::this_thread::get_id())) {}

StoreResult<platform::sql::Connection*> Transaction::connection() {
    // The worker is the thread that constructed the transaction. A closed state or a call from
    // another thread yields an error before the connection is touched.
    if (!state_->open || state_->worker != std::this_thread::get_id()) {
        return std::unexpected(sqlite_error::TransactionMissing{});
    }
    return state_->connection;
}

bool Transaction::intact() const {
    // SQLite can roll back by itself while `open` is still true, so the connection is asked too.
    return state_->open && state_->connection->in_transaction();
}

StoreResult<void> Transaction::insert_operation(const core::Operation& operation) {
    const auto& header = operation.header;
    auto encoded = header.encode();
    if (!encoded) {
        return std::unexpected(sqlite_error::Encode{"header", encoded.error()});
    }
    // Read before the parameter list moves the bytes out, since the size is bound after them.
    const std::size_t header_size = encoded->size();
    const Value params[] = {
        operation.hash.to_hex(),
        cbor_identifier(header.extensions.log_id),
        decimal(header.version),
        header.verifying_key.to_hex(),
        header.signature ? Value(header.signature->to_hex()) : Value(Null{}),
        decimal(header.payload_size),
        header.payload_hash ? Value(header.payload_hash->to_hex()) : Value(Null{}),
        decimal(header.timestamp),
        decimal(header.seq_num),
        *std::move(encoded),
        decimal(header_size),
        operation.body ? Value(*operation.body) : Value(Null{}),
    };
    // A row that conflicts with a stored unique key is skipped and still counts as success, so
    // success does not prove that a row was written.
    return execute(
        "INSERT OR IGNORE INTO operations_v1 ( hash, log_id, version, verifying_key, signature, "
        "payload_size, payload_hash, timestamp, seq_num, header, header_size, body ) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        params);
}

StoreResult<void> Transaction::add_topic_log(const core::Topic& topic,
                                             const core::VerifyingKey& author,
                                             const core::LogId& log_id) {
    const Value params[] = {cbor_identifier(topic), author.to_hex(), cbor_identifier(log_id)};
    return execute("INSERT OR IGNORE INTO topics_v1 ( topic, author, data_id ) VALUES (?, ?, ?)",
                   params);
}

StoreResult<void> Transaction::upsert_cursor(const Cursor& cursor) {
    const Value params[] = {cursor.name, cursor.encode()};
    // Unlike the inserts above, a second write under the same name replaces the stored cursor.
    return execute("INSERT INTO cursors_v1(name, cursor) VALUES (?, ?) "
                   "ON CONFLICT(name) DO UPDATE SET cursor = EXCLUDED.cursor",
                   params);
}

TransactionScope::TransactionScope(platform::sql::Connection& connection)
    : transaction_(connection) {
    // IMMEDIATE takes the write lock now, so that a writer on another connection (the pool's
    // prune delete) waits for this one instead of failing it half-way.
    auto begun = connection.execute("BEGIN IMMEDIATE");
    if (begun) {
        transaction_.state_->open = true;
    } else {
        begun_ = std::unexpected(begun.error());
        // With no transaction begun, the destructor has nothing to roll back.
        ended_ = true;
    }
}

TransactionScope::~TransactionScope() {
    if (!ended_)
        end(false, nullptr);
}

StoreResult<void> TransactionScope::commit() {
    StoreResult<void> outcome;
    // An abandoned transaction is rolled back yet reports success, because only a failed COMMIT
    // sets the outcome.
    end(!transaction_.state_->abandoned, &outcome);
    return outcome;
}

void TransactionScope::end(bool commit, StoreResult<void>* outcome) {
    ended_ = true;
    // Closed before COMMIT, so that copies kept by the work already fail from here on.
    transaction_.state_->open = false;
    auto& connection = *transaction_.state_->connection;
    if (commit) {
        auto committed = connection.execute("COMMIT");
        if (committed)
            return;
        if (outcome != nullptr)
            *outcome = std::unexpected(committed.error());
    }
    // SQLite may have rolled back already; what matters is that nothing stays open.
    if (connection.in_transaction())
        (void)connection.execute("ROLLBACK");
}

} // namespace corvane::store
