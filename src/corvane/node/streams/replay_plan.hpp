#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/verifying_key.hpp"
#include "corvane/store/cursor.hpp"
#include "corvane/store/store_connection.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace corvane::node::streams {

/// One log's stretch to replay: after `from` (from the first operation when absent) up to `to`
/// included (to the last when absent).
struct ReplayRange {
    std::optional<std::uint64_t> from;
    std::optional<std::uint64_t> to;

    bool operator==(const ReplayRange&) const = default;
};

/// For every log of a topic that holds operations a cursor has not acknowledged, the range the
/// stream replays from the store, in author and then log order.
using ReplayPlan = std::map<core::VerifyingKey, std::map<core::LogId, ReplayRange>>;

/// The latest stored sequence number of every log of a topic that holds operations, by author.
using TopicHeights = std::map<core::VerifyingKey, store::LogHeights>;

/// What of `heights` the positions in `acked` leave to replay. An author acknowledged exactly up
/// to every latest number stays out at the cost of one comparison; authors and logs that only
/// the cursor knows are passed over.
ReplayPlan plan_replay(const TopicHeights& heights, const store::StateVector& acked);

/// How many operations the plan counts: to - from for a range after an acknowledged number,
/// to + 1 for a range from the first. Ranges without an upper end count nothing. Sums wrap, as
/// the counts are only announced, never relied on.
std::uint64_t planned_operations(const ReplayPlan& plan);

} // namespace corvane::node::streams
