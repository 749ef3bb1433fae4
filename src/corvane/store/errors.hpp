/*
 * Gathers what can go wrong in the store into two layers of error types. The inner layer says why
 * a stored value could not be decoded; the outer one adds which column it came from, or carries a
 * failure of the SQL layer, the migrations or the encoding. Code that reads columns builds the
 * inner error first and passes it through `decode_error`.
 */
#pragma once

#include "corvane/core/hash.hpp"
#include "corvane/core/identifier.hpp"
#include "platform/base/error.hpp"
#include "platform/cbor/errors.hpp"
#include "platform/sql/sql_error.hpp"

#include <string>
#include <string_view>

namespace corvane::store {

namespace value_decode_error {
struct DecodeCbor {
    static constexpr std::string_view name = "DecodeCbor";
    static constexpr std::string_view text = "{}";
    platform::cbor::DecodeError inner;
};
struct Hash {
    static constexpr std::string_view name = "Hash";
    static constexpr std::string_view text = "{}";
    core::HashError inner;
};
// Serves stored verifying keys as well as identifiers: `key_decode_error` maps a key's hex and
// length failures to it.
struct Topic {
    static constexpr std::string_view name = "Topic";
    static constexpr std::string_view text = "{}";
    core::IdentifierError inner;
};
// Carries no cause, unlike its siblings, so the fixed text is all that a reader of the error
// learns.
struct FromStr {
    static constexpr std::string_view name = "FromStr";
    static constexpr std::string_view text = "parsing from string failed";
};
} // namespace value_decode_error

/// Why a stored value did not turn back into its type.
class ValueDecodeError
    : public platform::ErrorOf<value_decode_error::DecodeCbor, value_decode_error::Hash,
                               value_decode_error::Topic, value_decode_error::FromStr> {
    using ErrorOf::ErrorOf;
};

namespace sqlite_error {
struct TransactionMissing {
    static constexpr std::string_view name = "TransactionMissing";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "tried to interact with inexistant transaction";
};
struct Sqlite {
    static constexpr std::string_view name = "Sqlite";
    static constexpr std::string_view text = "{}";
    platform::sql::SqlError inner;
};
// Built explicitly by `SqliteStore::open`, which keeps a failed schema step distinct from the
// `Sqlite` failures that convert implicitly.
struct Migrate {
    static constexpr std::string_view name = "Migrate";
    static constexpr std::string_view text = "{}";
    platform::sql::MigrateError inner;
};
struct Encode {
    static constexpr std::string_view name = "Encode";
    static constexpr std::string_view text =
        "failed encoding '{}' value before storing to database: {}";
    std::string column;
    platform::cbor::EncodeError inner;
};
struct Decode {
    static constexpr std::string_view name = "Decode";
    static constexpr std::string_view text =
        "could not decode corrupted '{}' value from database: {}";
    // A label for the message, not necessarily the SQL name: `get_log_heights` passes "seq num"
    // for the column `seq_num`.
    std::string column;
    ValueDecodeError inner;
};
} // namespace sqlite_error

/// Every failure of the store.
class SqliteError
    : public platform::ErrorOf<sqlite_error::TransactionMissing, sqlite_error::Sqlite,
                               sqlite_error::Migrate, sqlite_error::Encode, sqlite_error::Decode> {
public:
    using ErrorOf::ErrorOf;
    /// The SQL access layer's failures, as the store reports them.
    SqliteError(platform::sql::SqlError inner) : ErrorOf(sqlite_error::Sqlite{std::move(inner)}) {}
};

/// A column that did not decode.
inline SqliteError decode_error(std::string_view column, ValueDecodeError inner) {
    // The name is copied into a string of its own, so the error may outlive the text that the
    // caller's view points to.
    return sqlite_error::Decode{std::string(column), std::move(inner)};
}

} // namespace corvane::store
