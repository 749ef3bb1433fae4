/*
 * Wraps one SQLite handle: opening it, running SQL through a cache of prepared statements, and
 * reporting commits to the write-ahead log. A query takes its statement from the cache, binds the
 * parameters, steps until no row is left and copies the values out, so the rows it returns don't
 * depend on the statement. The cache owns the statements; callers only borrow them.
 */
#include "platform/sql/connection.hpp"

#include <sqlite3.h>

namespace platform::sql {
namespace {

/// Resets a statement whatever way its use ends, so that it can be used again from the cache.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* statement_;
};

int bind(sqlite3_stmt* statement, int index, const Value& value) {
    struct Binder {
        sqlite3_stmt* statement;
        int index;
        int operator()(const Null&) const { return sqlite3_bind_null(statement, index); }
        int operator()(std::int64_t v) const { return sqlite3_bind_int64(statement, index, v); }
        int operator()(double v) const { return sqlite3_bind_double(statement, index, v); }
        int operator()(const std::string& v) const {
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the
            // value must stay alive and unchanged while the statement runs. `query` meets this:
            // its parameters outlive the call, and StatementUse clears the bindings before it
            // returns.
            return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
        }
        int operator()(const Bytes& v) const {
            // A zero-length blob is still a blob, not NULL: its pointer must not be null.
            static const Byte empty = 0;
            return sqlite3_bind_blob64(statement, index, v.empty() ? &empty : v.data(), v.size(),
                                       SQLITE_STATIC);
        }
    };
    return std::visit(Binder{statement, index}, value);
}

Value column(sqlite3_stmt* statement, int index) {
    // The type is read before any value, since reading a value as another type may convert it in
    // place.
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, index);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        // The length is asked for after the text, so that it counts the bytes of the UTF-8 form;
        // taking it explicitly also keeps zero bytes inside the text.
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
    }
    case SQLITE_BLOB: {
        const auto* blob = static_cast<const Byte*>(sqlite3_column_blob(statement, index));
        return Bytes(blob, blob + sqlite3_column_bytes(statement, index));
    }
    default:
        return Null{};
    }
}

} // namespace

Result<std::unique_ptr<Connection>, SqlError> Connection::open(const ConnectOptions& options) {
    // The URI flag lets the "file:" names of in-memory databases carry their `vfs` parameter.
    // NOMUTEX leaves out SQLite's lock on the connection, which is why two threads must not use it
    // at once.
    int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (options.read_only) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        // An in-memory database has nothing to open yet, so it is created whatever
        // `create_if_missing` says.
        if (options.create_if_missing || options.in_memory)
            flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(options.filename.c_str(), &handle, flags, nullptr);
    // The handle gets its owner before the result is checked: a failed open usually still yields a
    // handle, which holds the error message and has to be closed.
    std::unique_ptr<Connection> connection(new Connection(handle));
    if (opened != SQLITE_OK)
        return std::unexpected(connection->last_error());
    sqlite3_busy_timeout(handle, busy_timeout_ms);
    // In WAL mode a commit then writes the log without waiting for the disk: it survives a
    // crash of the process, and only a power cut can take the last commits with it.
    if (auto synchronous = connection->execute_script("PRAGMA synchronous = NORMAL");
        !synchronous) {
        return std::unexpected(synchronous.error());
    }
    return connection;
}

Connection::~Connection() {
    // Statements go before the handle: sqlite3_close_v2 keeps a connection alive for as long as
    // statements on it are left.
    for (auto& [sql, statement] : cache_)
        sqlite3_finalize(statement);
    sqlite3_close_v2(handle_);
}

SqlError Connection::last_error() const {
    // SQLite gives no handle at all when it can't allocate one, so there is nothing to ask for a
    // message.
    if (handle_ == nullptr)
        return sql_error::Database{SQLITE_NOMEM, "out of memory"};
    return sql_error::Database{sqlite3_extended_errcode(handle_), sqlite3_errmsg(handle_)};
}

Result<void, SqlError> Connection::execute_script(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view doesn't promise.
    const std::string text(sql);
    if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return std::unexpected(last_error());
    }
    return {};
}

Result<sqlite3_stmt*, SqlError> Connection::prepared(std::string_view sql) {
    if (const auto found = cache_.find(sql); found != cache_.end())
        return found->second;
    std::string key(sql);
    // The whole cache goes at once: the 129th distinct text finalizes the 128 before it. A
    // statement returned earlier must therefore not be kept across another call.
    if (cache_.size() >= cache_limit) {
        for (auto& [text, statement] : cache_)
            sqlite3_finalize(statement);
        cache_.clear();
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(handle_, key.data(), static_cast<int>(key.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        return std::unexpected(last_error());
    }
    cache_.emplace(std::move(key), statement);
    return statement;
}

Result<Rows, SqlError> Connection::query(std::string_view sql, std::span<const Value> params) {
    auto statement = prepared(sql);
    if (!statement)
        return std::unexpected(statement.error());
    StatementUse use(*statement);
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, so `params[0]` goes to index 1.
        if (bind(*statement, static_cast<int>(i + 1), params[i]) != SQLITE_OK) {
            return std::unexpected(last_error());
        }
    }
    Rows rows;
    const int columns = sqlite3_column_count(*statement);
    for (;;) {
        const int stepped = sqlite3_step(*statement);
        if (stepped == SQLITE_DONE)
            return rows;
        // An error midway drops the rows read so far. Its message is taken before `use` resets the
        // statement on the way out.
        if (stepped != SQLITE_ROW)
            return std::unexpected(last_error());
        std::vector<Value> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(column(*statement, i));
        rows.emplace_back(std::move(row));
    }
}

Result<std::int64_t, SqlError> Connection::execute(std::string_view sql,
                                                   std::span<const Value> params) {
    auto rows = query(sql, params);
    if (!rows)
        return std::unexpected(rows.error());
    return sqlite3_changes64(handle_);
}

bool Connection::in_transaction() const {
    // Autocommit is off between a BEGIN and the COMMIT or ROLLBACK that ends it.
    return sqlite3_get_autocommit(handle_) == 0;
}

void Connection::on_commit(std::function<void(Connection&, int frames)> hook) {
    commit_hook_ = std::move(hook);
    // SQLite keeps the bare `this`, so the object must stay at its address while the handle is
    // open. The hook is stored first, because the callback calls it without checking that it is
    // set.
    sqlite3_wal_hook(
        handle_,
        [](void* self, sqlite3* /*handle*/, const char* /*database*/, int frames) {
            auto* connection = static_cast<Connection*>(self);
            connection->commit_hook_(*connection, frames);
            return SQLITE_OK;
        },
        this);
}

bool Connection::checkpoint() {
    // With no database name, attached databases are checkpointed too. A passive checkpoint can
    // succeed with frames left over that a reader still holds back, so true doesn't mean that the
    // log was copied whole.
    return sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                     nullptr) == SQLITE_OK;
}

} // namespace platform::sql
