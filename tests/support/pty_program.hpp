#pragma once

// A full-screen program run as a person runs it: in a pseudo-terminal of its own, which is its
// controlling terminal, and read through a terminal model. Waiting is on a condition of the
// screen within a bound.

#include "support/program.hpp"
#include "support/terminal_model.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <vector>

namespace test_support {

struct PtyLaunch {
    /// A descriptor of the network namespace it runs in; -1 for the test's own.
    int network_namespace = -1;
    int width = 80;
    int height = 24;
    /// NAME=value entries added to (or replacing those of) the test's environment.
    std::vector<std::string> environment;
};

class PtyProgram {
public:
    PtyProgram(const std::vector<std::string>& argv, const PtyLaunch& launch = {});
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;
    /// Kills it if it still runs.
    ~PtyProgram();

    /// Sends bytes as if typed.
    void type(std::string_view bytes);
    /// A press (and with `release`, the release) of the primary button at a cell, from 0.
    void click(int column, int row, bool release = true);
    /// Motion with no button held.
    void move_to(int column, int row);

    /// Reads what it wrote until `done` holds of the screen or `limit` passes; whether it held.
    bool wait_until(const std::function<bool(const TerminalModel&)>& done,
                    std::chrono::milliseconds limit);
    /// Waits for its end, reading meanwhile; nothing while it still runs after `limit`.
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds limit);
    void send_signal(int signal);

    const TerminalModel& screen() const { return model_; }
    /// Everything it wrote so far.
    const std::string& output() const { return output_; }
    /// The modes of its terminal now, as another program on the terminal would find them.
    termios modes() const;
    /// The modes its terminal had when it started: those of a fresh pseudo-terminal.
    const termios& initial_modes() const { return initial_modes_; }
    int pid() const { return pid_; }

private:
    /// Reads what is ready, waiting up to `wait` for the first bytes.
    void read_some(std::chrono::milliseconds wait);

    int pid_ = -1;
    int master_ = -1;
    /// Held open so that the terminal outlives the program, for reading its modes after its end.
    int slave_ = -1;
    termios initial_modes_{};
    std::optional<ExitStatus> exit_;
    TerminalModel model_;
    std::string output_;
};

} // namespace test_support
