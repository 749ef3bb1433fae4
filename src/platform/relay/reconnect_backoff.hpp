#pragma once

#include <algorithm>
#include <chrono>

namespace platform::relay {

/// The waits between attempts to reach a server: `first`, doubling with each failure up to
/// `longest`, and `first` again once an attempt has succeeded.
class ReconnectBackoff {
public:
    using Duration = std::chrono::milliseconds;

    ReconnectBackoff(Duration first, Duration longest)
        : first_(first), longest_(longest), next_(first) {}

    /// The wait before the next attempt.
    Duration next() {
        const Duration wait = next_;
        next_ = std::min(longest_, next_ * 2);
        return wait;
    }

    void reset() { next_ = first_; }

private:
    Duration first_;
    Duration longest_;
    Duration next_;
};

} // namespace platform::relay
