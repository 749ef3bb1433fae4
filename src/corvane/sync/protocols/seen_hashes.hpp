#pragma once

#include "corvane/core/hash.hpp"

#include <cstddef>
#include <deque>
#include <set>

namespace corvane::sync {

/// The operations a session has lately sent or received, so that none goes over its stream
/// twice: at most `capacity` hashes, the oldest forgotten first.
class SeenHashes {
public:
    /// `capacity` is at least one.
    explicit SeenHashes(std::size_t capacity);

    /// True when `hash` is new; a full set first forgets its oldest hash.
    bool insert(const core::Hash& hash);
    bool contains(const core::Hash& hash) const { return members_.contains(hash); }
    std::size_t size() const { return order_.size(); }

private:
    std::size_t capacity_;
    std::deque<core::Hash> order_; // oldest first
    std::set<core::Hash> members_;
};

} // namespace corvane::sync
