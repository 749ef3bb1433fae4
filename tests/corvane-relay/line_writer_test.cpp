#include "corvane-relay/line_writer.hpp"
#include "support/io_context_steps.hpp"

#include <boost/asio/io_context.hpp>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using corvane_relay::LineWriter;

/// A pipe whose reading end the test holds, without blocking.
struct Pipe {
    Pipe() {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        close_reader();
        ::close(fds[1]);
    }
    /// What waits in the pipe.
    std::string drain() {
        std::string out;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            out.append(buffer, static_cast<std::size_t>(got));
        return out;
    }
    void close_reader() {
        if (fds[0] >= 0)
            ::close(std::exchange(fds[0], -1));
    }
    int fds[2] = {-1, -1};
};

TEST(LineWriter, AReaderThatStopsCostsLinesNeverAWaitAndIsToldHowManyOnceItReadsAgain) {
    boost::asio::io_context context;
    Pipe pipe;
    LineWriter writer(context.get_executor(), pipe.fds[1], 4096);
    // Far more than the pipe and the buffer hold; a writer that blocked would never return.
    const std::string line(99, 'x');
    constexpr int lines = 3000;
    for (int i = 0; i < lines; ++i)
        writer.write(line);
    const auto dropped = writer.dropped();
    EXPECT_GT(dropped, 0u);

    std::string read;
    const std::string told = "dropped " + std::to_string(dropped) + " log lines\n";
    ASSERT_TRUE(test_support::run_until(context, [&] {
        read += pipe.drain();
        return read.ends_with(told);
    }));
    EXPECT_EQ(read.size(), (lines - dropped) * (line.size() + 1) + told.size());
    EXPECT_EQ(read.find("dropped "), read.size() - told.size()) << "whole lines only, in order";
}

TEST(LineWriter, AReaderThatHasGoneFailsTheWritesWithoutEndingTheProgram) {
    // As the program does: without it, the first write after the reader went would end it.
    std::signal(SIGPIPE, SIG_IGN);
    boost::asio::io_context context;
    Pipe pipe;
    LineWriter writer(context.get_executor(), pipe.fds[1], 4096);
    writer.write("heard");
    EXPECT_EQ(pipe.drain(), "heard\n");
    pipe.close_reader();
    writer.write("lost");
    writer.write("lost too");
    EXPECT_EQ(writer.dropped(), 2u);
    writer.stop_waiting();
    context.run();
}

} // namespace
