/*
 * Filters messages by age first and then by order per author. A stamp outside the window is
 * refused before the map is touched; otherwise it must beat the author's entry, which it then
 * replaces.
 */
#include "corvane/node/streams/ephemeral_freshness.hpp"

#include <algorithm>

namespace corvane::node::streams {

bool EphemeralFreshness::accept(const core::VerifyingKey& author,
                                const core::HybridTimestamp& stamp, core::Timestamp now) {
    if (stale(stamp, now))
        return false;
    const auto [entry, inserted] = newest_.try_emplace(author, stamp);
    if (!inserted) {
        // An equal stamp is refused too: a second copy of the newest message is no news.
        if (stamp <= entry->second)
            return false;
        entry->second = stamp;
    }
    if (newest_.size() > max_authors)
        forget_stalest(now);
    return true;
}

bool EphemeralFreshness::stale(const core::HybridTimestamp& stamp, core::Timestamp now) const {
    const auto window =
        static_cast<std::uint64_t>(std::chrono::microseconds(freshness_window).count());
    // The first test keeps the subtraction from going below zero. With now at 100,000,000 and a
    // window of 30,000,000 microseconds, a stamp of 69,999,999 is stale and 70,000,000 is not.
    return now.micros > window && stamp.micros < now.micros - window;
}

void EphemeralFreshness::forget_stalest(core::Timestamp now) {
    // Entries out of the window refuse nothing the window does not refuse already.
    std::erase_if(newest_, [&](const auto& entry) { return stale(entry.second, now); });
    if (newest_.size() <= max_authors)
        return;
    const auto stalest = std::min_element(newest_.begin(), newest_.end(),
                                          [](auto& a, auto& b) { return a.second < b.second; });
    newest_.erase(stalest);
}

} // namespace corvane::node::streams
