#pragma once

#include "corvane/core/hash.hpp"
#include "corvane/stream/processors/processed_record.hpp"
#include "platform/runtime/parking_lot.hpp"
#include "platform/runtime/task.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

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
    /// Waits until the entry holds its record; a copy of it.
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
    mutable std::mutex mutex_;
    std::map<core::Hash, std::shared_ptr<Entry>> entries_;
};

class PendingResults::Entry {
    friend class PendingResults;
    std::size_t hand_offs = 0;
    /// Filled once and never emptied, so that a waiter that looks after the wake finds it.
    std::optional<stream::ProcessedRecord> slot;
    platform::runtime::ParkingLot waiters;
};

} // namespace corvane::node
