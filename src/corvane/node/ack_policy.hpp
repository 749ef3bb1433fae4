#pragma once

namespace corvane::node {

/// When a topic stream's operations count as acknowledged.
enum class AckPolicy {
    /// The client acknowledges each operation itself.
    Explicit,
    /// Each operation is acknowledged just before it is queued for delivery, so that the cursor
    /// is written before the client sees it.
    Automatic,
};

} // namespace corvane::node
