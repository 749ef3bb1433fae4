#pragma once

#include "corvane/core/hash.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/runtime/parking_lot.hpp"
#include "platform/runtime/task.hpp"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace corvane::node {

/// The records that hand-offs to the pipeline wait for, by operation hash: the hand-offs enter
/// their hash before they queue the record, the pipeline delivers each finished record to the
/// entry of its hash and removes it. Hand-offs of one hash that overlap share its entry and each
/// get a copy of the first record that finishes; one made after the delivery waits for a later
/// record of that hash.
///
/// Shared by the node's hand-offs, on any threads, and the pipeline's thread. One mutex guards
/// the table and every entry's slot; it is never held across a wait, so it is a plain mutex.
class PendingResults {
public:
    class Entry;

    /// The entry of `hash`, made when there is none; for a hand-off, before it queues its record.
    std::shared_ptr<Entry> enter(const core::Hash& hash);
    /// Waits until the entry holds its record; the record, which the last hand-off of the entry
    /// to take it takes whole and those before it as copies.
    platform::runtime::Task<stream::ProcessedRecord> wait(std::shared_ptr<Entry> entry);
    /// For a hand-off whose record never reached the pipeline: the entry goes unless another
    /// hand-off still waits on it.
    void leave(const std::shared_ptr<Entry>& entry);

    /// Fills the entry of the record's hash and wakes its waiters; false when none waits.
    bool deliver(stream::ProcessedRecord record);

    /// How many hashes are waited for.
    std::size_t size() const;
    /// How many hand-offs wait for `hash`.
    std::size_t hand_offs(const core::Hash& hash) const;

private:
    /// A hash's first bytes, which are as good as random: an operation's hash is a digest.
    struct FirstBytes {
        std::size_t operator()(const core::Hash& hash) const noexcept {
            std::size_t value = 0;
            std::memcpy(&value, hash.as_bytes().data(), sizeof value);
            return value;
        }
    };

    mutable std::mutex mutex_;
    std::unordered_map<core::Hash, std::shared_ptr<Entry>, FirstBytes> entries_;
};

class PendingResults::Entry {
    friend class PendingResults;
    /// Those that entered and have neither taken the record nor left.
    std::size_t hand_offs = 0;
    /// Filled once and emptied only by the last hand-off to take it, so that a waiter that looks
    /// after the wake finds it.
    std::optional<stream::ProcessedRecord> slot;
    platform::runtime::ParkingLot waiters;
};

} // namespace corvane::node
