#pragma once

// The program's log lines, written so that the output never holds the server up nor ends it: a
// reader that stops reading, or that has gone, costs lines and nothing else. What the output
// does not take at once waits in a buffer of fixed size and goes out once the output can take
// it; a line that finds the buffer full is dropped and counted, and the count is told in a line
// of its own once the buffer has drained.
//
// Threads: made, used and dropped on the thread that runs its executor.

#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace corvane_relay {

class LineWriter {
public:
    /// Writes to `fd`, through a descriptor of its own that never blocks; the program must
    /// ignore SIGPIPE, so that a reader that has gone fails a write instead of ending it.
    LineWriter(const boost::asio::any_io_executor& executor, int fd, std::size_t buffer_size);
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter();

    void write(std::string_view line);
    /// Stops waiting for the output to take more, so that the loop can run out of work; later
    /// lines go out only as far as the output takes them at once.
    void stop_waiting();
    /// Lines dropped so far.
    std::uint64_t dropped() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace corvane_relay
