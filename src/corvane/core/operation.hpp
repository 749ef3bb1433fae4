#pragma once

#include "corvane/core/hash.hpp"
#include "corvane/core/header.hpp"
#include "platform/base/bytes.hpp"

#include <optional>

namespace corvane::core {

/// An operation as stored and synced: its id (the hash of its signed header), the header, and
/// the payload when it carries one.
struct Operation {
    Hash hash;
    Header header;
    std::optional<platform::Bytes> body;

    bool operator==(const Operation&) const = default;
};

} // namespace corvane::core
