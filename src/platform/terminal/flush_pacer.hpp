#pragma once

#include <chrono>
#include <optional>

namespace platform::terminal {

/// When what was drawn goes to the terminal. A change after a quiet moment of at least `settle`
/// goes out at once, so that a click or one arriving cell shows without delay. Changes that
/// follow closely on others, as when a board replays its store, go out once drawing pauses for
/// `settle`, or together once they have waited `longest_wait`, in one write rather than one for
/// each cell. A plain object: times go in, the time of the next write comes out.
class FlushPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds settle{50};
    static constexpr std::chrono::milliseconds longest_wait{8};

    /// Something was drawn and asked to be shown at `now`.
    void changed(Clock::time_point now);
    /// When the next write is due; nothing while nothing waits.
    std::optional<Clock::time_point> due() const;
    /// Everything that waited has been written.
    void written() { first_change_.reset(); }

private:
    std::optional<Clock::time_point> first_change_;
    std::optional<Clock::time_point> last_change_;
    /// Whether the first change that waits came after a quiet moment.
    bool after_quiet_ = false;
};

} // namespace platform::terminal
