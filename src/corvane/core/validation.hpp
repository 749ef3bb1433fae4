#pragma once

#include "corvane/core/header.hpp"
#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::core {

namespace operation_error {
struct UnsupportedVersion {
    static constexpr std::string_view name = "UnsupportedVersion";
    static constexpr std::string_view text =
        "operation version {} is not supported, needs to be <= {}";
    std::uint64_t found;
    std::uint64_t supported;
};
struct MissingSignature {
    static constexpr std::string_view name = "MissingSignature";
    static constexpr std::string_view text = "operation needs to be signed";
};
struct InvalidSignature {
    static constexpr std::string_view name = "InvalidSignature";
    static constexpr std::string_view text = "signature does not match claimed public key";
};
struct SeqNumZeroWithBacklink {
    static constexpr std::string_view name = "SeqNumZeroWithBacklink";
    static constexpr std::string_view text = "sequence number can't be 0 when backlink is given";
};
struct PayloadHashSizeMismatch {
    static constexpr std::string_view name = "PayloadHashSizeMismatch";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "payload hash and -size need to be defined together";
};
struct MissingPayloadHash {
    static constexpr std::string_view name = "MissingPayloadHash";
    static constexpr std::string_view text = "needs payload hash in header when body is given";
};
struct PayloadMismatch {
    static constexpr std::string_view name = "PayloadMismatch";
    static constexpr std::string_view text = "payload hash and size do not match given body";
};
struct AuthorMismatch {
    static constexpr std::string_view name = "AuthorMismatch";
    // Fixed text: callers rely on it.
    static constexpr std::string_view text = "logs can not contain operations of different authors";
};
struct SeqNumMismatch {
    static constexpr std::string_view name = "SeqNumMismatch";
    static constexpr std::string_view text = "expected sequence number {} but found {}";
    std::uint64_t expected;
    std::uint64_t found;
};
struct MissingBacklink {
    static constexpr std::string_view name = "MissingBacklink";
    static constexpr std::string_view text = "expected backlink but none was given";
};
struct BacklinkMismatch {
    static constexpr std::string_view name = "BacklinkMismatch";
    static constexpr std::string_view text = "given backlink did not match previous operation";
};
struct LogIdMismatch {
    static constexpr std::string_view name = "LogIdMismatch";
    static constexpr std::string_view text =
        "operation belongs to another log than it was given for";
};
struct SeqNumTooLarge {
    static constexpr std::string_view name = "SeqNumTooLarge";
    static constexpr std::string_view text =
        "sequence number {} is larger than the largest supported {}";
    std::uint64_t found;
    std::uint64_t largest;
};
} // namespace operation_error

/// Why a received operation is refused.
class OperationError
    : public platform::ErrorOf<
          operation_error::UnsupportedVersion, operation_error::MissingSignature,
          operation_error::InvalidSignature, operation_error::SeqNumZeroWithBacklink,
          operation_error::PayloadHashSizeMismatch, operation_error::MissingPayloadHash,
          operation_error::PayloadMismatch, operation_error::AuthorMismatch,
          operation_error::SeqNumMismatch, operation_error::MissingBacklink,
          operation_error::BacklinkMismatch, operation_error::LogIdMismatch,
          operation_error::SeqNumTooLarge> {
    using ErrorOf::ErrorOf;
};

/// The highest format version this node reads.
inline constexpr std::uint64_t supported_version = 1;
/// The database compares sequence numbers as numbers, which are exact only up to here.
inline constexpr std::uint64_t largest_seq_num = 9223372036854775807;

/// The checks on an operation alone, in order: signature, version, payload hash and size,
/// backlink against sequence number, body against payload; then that it belongs to `log_id`
/// and that its sequence number can be stored exactly.
platform::Result<void, OperationError> validate_operation(const Operation& operation,
                                                          const LogId& log_id);

/// The checks of a new header against the latest stored header of its log: same author, the
/// next sequence number, a backlink to the latest header's hash.
platform::Result<void, OperationError> validate_backlink(const Header& latest,
                                                         const Header& header);

} // namespace corvane::core
