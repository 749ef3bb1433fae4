#pragma once

// A pseudo-terminal for tests of the screen: the test holds both ends and reads what the
// screen wrote, waiting on what it expects within a bound.

#include <chrono>
#include <string>
#include <string_view>
#include <termios.h>

namespace platform::terminal {

class PseudoTerminal {
public:
    /// A terminal of 40 by 10 cells.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    /// The terminal's end, as a program holds it.
    int terminal() const { return slave_; }
    /// Sends bytes as if typed.
    void type(std::string_view bytes) const;
    /// Reads until what was written since the last `take` holds `expected`; whether it did
    /// within the bound.
    bool read_until(std::string_view expected,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));
    /// What was read since the last call.
    std::string take();
    termios modes() const;
    void resize(int width, int height) const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string output_;
};

} // namespace platform::terminal
