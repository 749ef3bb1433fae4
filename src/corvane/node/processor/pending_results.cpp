#include "corvane/node/processor/pending_results.hpp"

namespace corvane::node {

std::shared_ptr<PendingResults::Entry> PendingResults::enter(const core::Hash& hash) {
    std::lock_guard lock(mutex_);
    auto& entry = entries_[hash];
    if (!entry)
        entry = std::make_shared<Entry>();
    ++entry->hand_offs;
    return entry;
}

platform::runtime::Task<stream::ProcessedRecord>
PendingResults::wait(std::shared_ptr<Entry> entry) {
    // The slot is looked at under the same lock that the delivery fills it under, before each
    // wait and after it, and the parking registers before the lock is let go: a delivery that
    // comes at any moment is either seen at once or wakes the parked waiter.
    std::unique_lock lock(mutex_);
    while (!entry->slot)
        co_await entry->waiters.park(lock);
    if (--entry->hand_offs == 0)
        co_return *std::move(entry->slot);
    co_return *entry->slot;
}

void PendingResults::leave(const std::shared_ptr<Entry>& entry) {
    std::lock_guard lock(mutex_);
    if (--entry->hand_offs > 0 || entry->slot)
        return;
    std::erase_if(entries_, [&](const auto& item) { return item.second == entry; });
}

bool PendingResults::deliver(stream::ProcessedRecord record) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(record.operation().hash);
    if (found == entries_.end())
        return false;
    auto entry = std::move(found->second);
    entries_.erase(found);
    entry->slot.emplace(std::move(record));
    entry->waiters.wake_all();
    return true;
}

std::size_t PendingResults::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t PendingResults::hand_offs(const core::Hash& hash) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(hash);
    return found == entries_.end() ? 0 : found->second->hand_offs;
}

} // namespace corvane::node
