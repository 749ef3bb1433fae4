/*
 * Checks received operations and returns the first rule broken, changing nothing. The checks on a
 * single operation start with its signature and go on to its fields. Whether the stored id matches
 * the header, and whether the header continues its log, are separate calls that validate_operation
 * does not make.
 */
#include "corvane/core/validation.hpp"

namespace corvane::core {

namespace oe = operation_error;

platform::Result<void, OperationError> validate_operation(const Operation& operation,
                                                          const LogId& log_id) {
    if (!operation.header.verify_signature())
        return std::unexpected(oe::InvalidSignature{});
    return validate_fields(operation, log_id);
}

platform::Result<void, OperationError> validate_fields(const Operation& operation,
                                                       const LogId& log_id) {
    const Header& header = operation.header;
    if (header.version != supported_version) {
        return std::unexpected(oe::UnsupportedVersion{header.version, supported_version});
    }
    // Both or neither: a hash beside size 0 is refused, and so is a size of 5 without a hash.
    if (header.payload_hash.has_value() != (header.payload_size != 0)) {
        return std::unexpected(oe::PayloadHashSizeMismatch{});
    }
    if (header.seq_num == 0 && header.backlink)
        return std::unexpected(oe::SeqNumZeroWithBacklink{});
    if (header.seq_num != 0 && !header.backlink)
        return std::unexpected(oe::MissingBacklink{});
    // An absent body passes even when the header announces a payload. A body that is present but
    // empty fails, since its size of 0 is ruled out below; no payload means no body.
    if (operation.body) {
        const auto& body = *operation.body;
        const bool matches = header.payload_size != 0 && header.payload_size == body.size() &&
                             header.payload_hash == Hash::digest(body);
        if (!matches)
            return std::unexpected(oe::PayloadMismatch{});
    }
    // Filed under another log, an operation would block that log's real next operation.
    if (header.extensions.log_id != log_id)
        return std::unexpected(oe::LogIdMismatch{});
    if (header.seq_num > largest_seq_num) {
        return std::unexpected(oe::SeqNumTooLarge{header.seq_num, largest_seq_num});
    }
    return {};
}

// Hashes the header again, signature included, so an id taken before signing does not match.
platform::Result<void, OperationError> validate_hash(const Operation& operation) {
    if (operation.header.compute_hash() != operation.hash)
        return std::unexpected(oe::HashMismatch{});
    return {};
}

platform::Result<void, OperationError> validate_backlink(const Header& latest,
                                                         const Header& header) {
    if (latest.verifying_key != header.verifying_key)
        return std::unexpected(oe::AuthorMismatch{});
    // Sequence numbers have no gaps: after 4 only 5 is accepted, so a repeated 4 or a 6 reports 5
    // as expected.
    const std::uint64_t expected = latest.seq_num + 1;
    if (header.seq_num != expected) {
        return std::unexpected(oe::SeqNumMismatch{expected, header.seq_num});
    }
    if (!header.backlink)
        return std::unexpected(oe::MissingBacklink{});
    // The hash is computed afresh from the latest header, signature included, so the link fixes
    // that exact signed header and not just its number.
    if (*header.backlink != latest.compute_hash())
        return std::unexpected(oe::BacklinkMismatch{});
    return {};
}

} // namespace corvane::core
