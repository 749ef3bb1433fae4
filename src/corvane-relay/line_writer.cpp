#include "corvane-relay/line_writer.hpp"

#include <algorithm>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace corvane_relay {
namespace {

/// A descriptor of the same output that does not block. Opened anew where the system lets it,
/// so that the descriptor the program was given, which it may share with a shell, stays
/// blocking; a socket cannot be opened anew and is switched itself.
int non_blocking_copy(int fd) {
    const auto path = fmt::format("/proc/self/fd/{}", fd);
    const int reopened = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (reopened >= 0)
        return reopened;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0)
        ::fcntl(copy, F_SETFL, ::fcntl(copy, F_GETFL) | O_NONBLOCK);
    return copy;
}

} // namespace

struct LineWriter::State {
    State(const boost::asio::any_io_executor& executor, int fd, std::size_t size)
        : own_fd(non_blocking_copy(fd)), buffer_size(size) {
        broken = own_fd < 0;
        if (broken)
            return;
        // A regular file cannot be waited for, and never makes a writer wait either.
        boost::system::error_code error;
        watch.emplace(executor);
        watch->assign(own_fd, error);
        if (error)
            watch.reset();
    }
    ~State() {
        if (!watch && own_fd >= 0)
            ::close(own_fd);
    }

    void write(std::string_view line);
    void flush();
    void wait_writable(const std::shared_ptr<State>& self);

    int own_fd;
    /// Owns `own_fd` once made.
    std::optional<boost::asio::posix::stream_descriptor> watch;
    std::size_t buffer_size;
    std::string pending;
    std::uint64_t dropped = 0;
    std::uint64_t told_dropped = 0;
    bool broken = false;
    bool waiting = false;
    bool stopped = false;
};

void LineWriter::State::write(std::string_view line) {
    if (broken || pending.size() + line.size() + 1 > buffer_size) {
        ++dropped;
        return;
    }
    pending.append(line);
    pending.push_back('\n');
    if (!waiting)
        flush();
}

// Writes what waits until the output takes no more; then it waits for the output, unless told
// to wait no more, when what is left goes with the next line.
void LineWriter::State::flush() {
    while (!pending.empty()) {
        const auto written = ::write(own_fd, pending.data(), pending.size());
        if (written > 0) {
            pending.erase(0, static_cast<std::size_t>(written));
            if (pending.empty() && dropped > told_dropped) {
                pending = fmt::format("dropped {} log lines\n", dropped - told_dropped);
                told_dropped = dropped;
            }
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The reader has gone, or the output failed otherwise: nothing will be read again.
        dropped += std::count(pending.begin(), pending.end(), '\n');
        pending.clear();
        broken = true;
    }
}

void LineWriter::State::wait_writable(const std::shared_ptr<State>& self) {
    if (broken || stopped || waiting || pending.empty() || !watch)
        return;
    waiting = true;
    watch->async_wait(boost::asio::posix::stream_descriptor::wait_write,
                      [self](const boost::system::error_code& error) {
                          self->waiting = false;
                          if (error)
                              return;
                          self->flush();
                          self->wait_writable(self);
                      });
}

LineWriter::LineWriter(const boost::asio::any_io_executor& executor, int fd,
                       std::size_t buffer_size)
    : state_(std::make_shared<State>(executor, fd, buffer_size)) {}

LineWriter::~LineWriter() {
    stop_waiting();
}

void LineWriter::write(std::string_view line) {
    state_->write(line);
    state_->wait_writable(state_);
}

void LineWriter::stop_waiting() {
    state_->stopped = true;
    boost::system::error_code ignored;
    if (state_->watch)
        state_->watch->cancel(ignored);
}

std::uint64_t LineWriter::dropped() const {
    return state_->dropped;
}

} // namespace corvane_relay
