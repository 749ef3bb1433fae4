/*
 * Works out when waiting changes are due, from the first and latest change times.
 */
#include "platform/terminal/flush_pacer.hpp"

#include <algorithm>

namespace platform::terminal {

void FlushPacer::changed(Clock::time_point now) {
    if (!first_change_) {
        first_change_ = now;
        // Must precede the update of `last_change_`, or the gap would always be zero.
        after_quiet_ = !last_change_ || now - *last_change_ >= settle;
    }
    last_change_ = now;
}

std::optional<FlushPacer::Clock::time_point> FlushPacer::due() const {
    if (!first_change_)
        return std::nullopt;
    if (after_quiet_)
        return first_change_;
    return std::min(*last_change_ + settle, *first_change_ + longest_wait);
}

} // namespace platform::terminal
