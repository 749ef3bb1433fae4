#pragma once

#include "corvane/store/store_connection.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace corvane::store {

/// The store's one open transaction, handed to the work that `SqliteStore::transaction` runs on
/// the transaction's connection. Its statements see what it has written. A copy kept past the
/// end of that work, or used from another thread, runs nothing: it fails with
/// `TransactionMissing`.
class Transaction : public StoreConnection {
public:
    StoreResult<void> insert_operation(const core::Operation& operation);
    StoreResult<void> add_topic_log(const core::Topic& topic, const core::VerifyingKey& author,
                                    const core::LogId& log_id);
    StoreResult<void> upsert_cursor(const Cursor& cursor);

    // The address book's writes.
    /// Stores the record whole; answers whether the node was new.
    StoreResult<bool> insert_node_info(const addrs::NodeInfo& info);
    /// Removes the node with its topic links; answers whether it had a record.
    StoreResult<bool> remove_node_info(const core::VerifyingKey& node_id);
    /// Removes the nodes whose record was last written more than `max_age` ago, with their topic
    /// links; answers their ids.
    StoreResult<std::vector<core::VerifyingKey>>
    purge_stale_node_infos(std::chrono::seconds max_age);
    /// Makes `topics` exactly the node's topics.
    StoreResult<void> set_node_topics(const core::VerifyingKey& node_id,
                                      std::span<const core::Topic> topics);

    /// Whether the transaction is still open on its connection: a failed statement may have made
    /// SQLite roll all of it back, after which nothing more may be written in it.
    bool intact() const;

    /// Rolls the transaction back at its end instead of committing it.
    void abandon() { state_->abandoned = true; }

    /// Runs `work(*this)`, which returns a `StoreResult`, inside a savepoint: a failure rolls back
    /// what the work wrote, and only that, so that the transaction goes on with the next piece of
    /// work and the commit stays shared.
    template <typename F> std::invoke_result_t<F, Transaction&> savepoint(F work);

private:
    struct State {
        platform::sql::Connection* connection;
        std::thread::id worker;
        std::atomic<bool> open{false};
        bool abandoned = false;
    };

    friend class TransactionScope;
    explicit Transaction(platform::sql::Connection& connection);
    StoreResult<platform::sql::Connection*> connection() override;

    std::shared_ptr<State> state_;
};

template <typename F> std::invoke_result_t<F, Transaction&> Transaction::savepoint(F work) {
    using R = std::invoke_result_t<F, Transaction&>;
    if (auto begun = execute("SAVEPOINT piece", {}); !begun)
        return R(std::unexpected(begun.error()));
    R result = work(*this);
    if (!result) {
        // Should SQLite have ended the transaction itself, the commit reports it.
        (void)execute("ROLLBACK TO piece", {});
    }
    if (auto released = execute("RELEASE piece", {}); !released && result)
        return R(std::unexpected(released.error()));
    return result;
}

/// Opens a transaction on `connection` (the worker's own), and ends it when the scope goes:
/// committed by `commit`, rolled back otherwise.
class TransactionScope {
public:
    explicit TransactionScope(platform::sql::Connection& connection);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    /// The outcome of BEGIN IMMEDIATE.
    StoreResult<void> begun() const { return begun_; }
    Transaction& transaction() { return transaction_; }
    /// Commits, unless the work abandoned the transaction; a failed commit is rolled back.
    StoreResult<void> commit();

private:
    void end(bool commit, StoreResult<void>* outcome);

    Transaction transaction_;
    StoreResult<void> begun_;
    bool ended_ = false;
};

} // namespace corvane::store
