#pragma once

// A program a test starts and talks to: lines to its standard input, lines from its standard
// output, and its end. Waiting is always on a condition with a bound, never a pause and a retry.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using std::chrono::milliseconds;

/// How a program ended: with an exit code, or by a signal.
struct ExitStatus {
    static ExitStatus exited(int code) { return {code, 0}; }
    static ExitStatus killed_by(int signal) { return {0, signal}; }

    int code = 0;
    /// The signal that ended it, or 0 when it exited.
    int signal = 0;

    bool operator==(const ExitStatus&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const ExitStatus& status);
};

/// Where a program runs and what it gets beside the test's own environment.
struct Launch {
    /// A descriptor of the network namespace it runs in; -1 for the test's own.
    int network_namespace = -1;
    /// NAME=value entries added to (or replacing those of) the test's environment.
    std::vector<std::string> environment;
    /// False gives it the test's own standard output instead of a pipe.
    bool pipe_output = true;
    /// Its standard error joins its output, for tests of what a program says about errors.
    bool errors_too = false;
};

/// A started program. Its standard error is the test's own. It is killed if it still runs when
/// dropped, and what it printed is shown then if the test has failed. Start programs from the
/// test's own thread: each is also killed when the thread that started it ends, so that none
/// outlives a test that crashed.
class Program {
public:
    Program(std::string name, const std::vector<std::string>& argv, const Launch& launch = {});
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    void write_line(std::string_view line);

    /// The lines it printed so far (complete ones only).
    const std::vector<std::string>& lines() const { return lines_; }
    /// Reads its output until a line starts with `prefix`; the first such line, or nothing when
    /// none came within `limit` or its output closed.
    std::optional<std::string> wait_for_line(std::string_view prefix, milliseconds limit);

    /// Sends it `signal`; nothing once it has ended.
    void send_signal(int signal);
    /// Waits for its end, reading its output meanwhile; how it ended, or nothing while it still
    /// runs after `limit`.
    std::optional<ExitStatus> wait_for_exit(milliseconds limit);
    /// Waits for its end however long it takes; for runs that the test runner's own time-out
    /// bounds.
    ExitStatus wait();
    /// Closes its input, which tells most programs to finish, and waits `limit` for its end,
    /// then kills it; how it ended.
    ExitStatus finish(milliseconds limit);

    /// Reads the output of all `programs` until `done` holds or `limit` passes; whether it held.
    static bool wait_until(std::span<Program* const> programs, const std::function<bool()>& done,
                           milliseconds limit);

    /// Reads what is ready without waiting, and closes its end once the program's has closed:
    /// for tests that wait in a loop of their own, beside other work.
    void read_ready();
    bool output_open() const { return output_fd_ >= 0; }
    /// Closes the test's end of its output, as a reader that has gone; nothing more is read.
    void close_output();

private:
    void close_input();
    std::optional<ExitStatus> wait_for_exit_until(std::chrono::steady_clock::time_point deadline);
    void reap();

    std::string name_;
    int pid_ = -1;
    int process_fd_ = -1;
    int input_fd_ = -1;
    int output_fd_ = -1;
    std::optional<ExitStatus> exit_;
    std::string partial_;
    std::vector<std::string> lines_;
};

} // namespace test_support
