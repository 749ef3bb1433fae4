/*
 * Turns a plain operation into a verified one: field and signature checks run first, then the hash
 * check, and the first error ends it; the operation is moved only after both pass.
 */
#include "corvane/core/verified_operation.hpp"

namespace corvane::core {

platform::Result<VerifiedOperation, OperationError> VerifiedOperation::check(Operation operation,
                                                                             const LogId& log_id) {
    if (auto valid = validate_operation(operation, log_id); !valid)
        return std::unexpected(valid.error());
    if (auto hashed = validate_hash(operation); !hashed)
        return std::unexpected(hashed.error());
    return VerifiedOperation(std::move(operation));
}

} // namespace corvane::core
