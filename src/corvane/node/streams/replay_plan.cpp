/*
 * Compares stored log heights with a cursor's positions to find what is left to replay, and counts
 * it.
 */
#include "corvane/node/streams/replay_plan.hpp"

namespace corvane::node::streams {

ReplayPlan plan_replay(const TopicHeights& heights, const store::StateVector& acked) {
    ReplayPlan plan;
    for (const auto& [author, logs] : heights) {
        const auto known = acked.find(author);
        if (known != acked.end() && known->second == logs)
            continue;
        auto& ranges = plan[author];
        for (const auto& [log_id, latest] : logs) {
            std::optional<std::uint64_t> from;
            if (known != acked.end()) {
                if (const auto position = known->second.find(log_id);
                    position != known->second.end()) {
                    // A cursor at or past the latest stored number leaves nothing to replay in
                    // this log.
                    if (position->second >= latest)
                        continue;
                    from = position->second;
                }
            }
            ranges.emplace(log_id, ReplayRange{from, latest});
        }
        // The entry was created before its logs were checked. It stays empty when, say, the cursor
        // is ahead in every log.
        if (ranges.empty())
            plan.erase(author);
    }
    return plan;
}

std::uint64_t planned_operations(const ReplayPlan& plan) {
    std::uint64_t total = 0;
    for (const auto& [author, logs] : plan) {
        for (const auto& [log_id, range] : logs) {
            if (!range.to)
                continue;
            // With `to` 9, a range from 4 counts 5 operations (5 to 9); without `from` it counts
            // 10, as numbering starts at 0.
            total += range.from ? *range.to - *range.from : *range.to + 1;
        }
    }
    return total;
}

} // namespace corvane::node::streams
