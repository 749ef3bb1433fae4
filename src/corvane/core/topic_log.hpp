#pragma once

#include "corvane/core/hash.hpp"
#include "corvane/core/identifier.hpp"

namespace corvane::core {

/// The id of every author's one log on `topic`: the BLAKE3 digest of the topic's 32 bytes.
inline LogId topic_log_id(const Topic& topic) {
    return LogId(Hash::digest(topic.as_bytes()).as_bytes());
}

} // namespace corvane::core
