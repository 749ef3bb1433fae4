#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "platform/base/bytes.hpp"
#include "platform/base/result.hpp"
#include "platform/cbor/errors.hpp"

#include <cstdint>
#include <map>
#include <string>

namespace corvane::store {

/// For each author and log, the highest sequence number a stream's client has acknowledged.
using StateVector = std::map<core::VerifyingKey, std::map<core::LogId, std::uint64_t>>;

/// A named, persisted position of a topic stream. Its entries only grow.
struct Cursor {
    std::string name;
    StateVector state;

    /// Raises the entry of (author, log) to `seq_num`; an entry already as high stays.
    void acknowledge(const core::VerifyingKey& author, const core::LogId& log_id,
                            std::uint64_t seq_num);

    /// An array of two: the name, then the state vector as maps keyed by the 32 bytes, in key
    /// order, definite lengths.
    platform::Bytes encode() const;
    static platform::Result<Cursor, platform::cbor::DecodeError> decode(platform::ByteView bytes);

    bool operator==(const Cursor&) const = default;
};

} // namespace corvane::store
