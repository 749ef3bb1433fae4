#pragma once

#include "platform/base/result.hpp"
#include "platform/sql/connect_options.hpp"
#include "platform/sql/sql_error.hpp"
#include "platform/sql/value.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sql {

/// One open SQLite connection with its cache of prepared statements. It is used by one thread
/// at a time: the pool's worker that owns it.
class Connection {
public:
    /// Long enough that two writers of one file wait for each other rather than fail.
    static constexpr int busy_timeout_ms = 30'000;

    static Result<std::unique_ptr<Connection>, SqlError> open(const ConnectOptions& options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Runs statements without parameters, one after the other.
    Result<void, SqlError> execute_script(std::string_view sql);
    /// Runs one statement with positional parameters and returns its rows.
    Result<Rows, SqlError> query(std::string_view sql, std::span<const Value> params = {});
    /// Runs one statement with positional parameters; returns how many rows it changed.
    Result<std::int64_t, SqlError> execute(std::string_view sql,
                                           std::span<const Value> params = {});

    /// Whether a transaction is open on this connection.
    bool in_transaction() const;

    /// Calls `hook(*this, frames)` after each commit in WAL mode, with the frames the log holds
    /// now, in place of SQLite's own checkpoints after a commit.
    void on_commit(std::function<void(Connection&, int frames)> hook);
    /// Copies as much of the log into the database as no reader still needs, without waiting for
    /// a writer or another checkpoint; true when it ran to its end.
    bool checkpoint();

private:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    Result<sqlite3_stmt*, SqlError> prepared(std::string_view sql);
    SqlError last_error() const;

    // Statements are cached by their text; a text that varies (a list of "?") makes a few
    // entries, and the cache is emptied when it grows past its bound. The text is looked up as
    // it is given, so that a statement run again costs no copy of its text.
    static constexpr std::size_t cache_limit = 128;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    sqlite3* handle_;
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
    std::function<void(Connection&, int)> commit_hook_;
};

} // namespace platform::sql
