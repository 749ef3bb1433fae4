#pragma once

#include <cstdint>
#include <limits>

namespace corvane::sync {

/// What one sync session announced, sent and received. Counts add with saturation: a peer's
/// declared totals and payload sizes are its own word and must not wrap a counter.
struct SyncCounters {
    std::uint64_t outgoing_operations = 0;
    std::uint64_t outgoing_bytes = 0;
    std::uint64_t incoming_operations = 0;
    std::uint64_t incoming_bytes = 0;
    std::uint64_t sent_operations = 0;
    std::uint64_t sent_bytes = 0;
    std::uint64_t received_operations = 0;
    std::uint64_t received_bytes = 0;
    std::uint64_t live_sent_operations = 0;
    std::uint64_t live_sent_bytes = 0;
    std::uint64_t live_received_operations = 0;
    std::uint64_t live_received_bytes = 0;

    /// Adds `amount` to `counter`, stopping at the largest value.
    void add(std::uint64_t SyncCounters::*counter, std::uint64_t amount) {
        std::uint64_t& value = this->*counter;
        value = amount > std::numeric_limits<std::uint64_t>::max() - value
                    ? std::numeric_limits<std::uint64_t>::max()
                    : value + amount;
    }

    bool operator==(const SyncCounters&) const = default;
};

} // namespace corvane::sync
