#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/core/validation.hpp"
#include "platform/base/result.hpp"

namespace corvane::core {

/// An operation that has passed every check on an operation alone, its signature included, with
/// the hash of its own header. Only `check` makes one, so that whoever holds one may skip the
/// signature verification, the costliest step on an operation's way from the wire to the store.
class VerifiedOperation {
public:
    /// The checks of `validate_operation` against `log_id`, and that `operation.hash` is its
    /// header's hash.
    static platform::Result<VerifiedOperation, OperationError> check(Operation operation,
                                                                     const LogId& log_id);

    const Operation& operation() const { return operation_; }
    const Hash& hash() const { return operation_.hash; }
    operator const Operation&() const { return operation_; }
    /// The operation itself, for whoever needs no more than a plain one.
    Operation release() && { return std::move(operation_); }

    bool operator==(const VerifiedOperation&) const = default;
    friend bool operator==(const VerifiedOperation& verified, const Operation& plain) {
        return verified.operation_ == plain;
    }

private:
    explicit VerifiedOperation(Operation operation) : operation_(std::move(operation)) {}

    Operation operation_;
};

} // namespace corvane::core
