/*
 * Remembers a bounded number of hashes, dropping the one inserted first when full.
 */
#include "corvane/sync/protocols/seen_hashes.hpp"

#include "platform/base/invariant.hpp"

namespace corvane::sync {

SeenHashes::SeenHashes(std::size_t capacity) : capacity_(capacity) {
    if (capacity == 0)
        platform::invariant_broken("a set of seen hashes holds at least one");
}

bool SeenHashes::insert(const core::Hash& hash) {
    // A repeat changes nothing: the hash keeps its old place in the queue.
    if (members_.contains(hash))
        return false;
    if (order_.size() == capacity_) {
        members_.erase(order_.front());
        order_.pop_front();
    }
    order_.push_back(hash);
    members_.insert(hash);
    return true;
}

} // namespace corvane::sync
