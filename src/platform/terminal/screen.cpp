/*
 * Drawing threads change the grid under mutex_; a flusher thread renders the changes under that
 * lock and writes them after releasing it, so a slow terminal holds up no drawing. One reader
 * polls the terminal together with a pipe that the SIGWINCH handler writes to. init takes the
 * terminal, paints it whole and then starts the flusher; restore joins the flusher before it gives
 * the terminal back. output_mutex_ is never held together with mutex_.
 */
#include "platform/terminal/screen.hpp"

#include "platform/terminal/sequences.hpp"
#include "platform/terminal/signal_handler.hpp"
#include "platform/terminal/takeover.hpp"
#include "platform/terminal/write_all.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform::terminal {

namespace {

constexpr const char* controlling_terminal = "/dev/tty";
/// What a terminal that reports no size (a fresh pseudo-terminal) is taken to have.
constexpr Size unreported_size{80, 24};

/// Where the resize signal's handler tells the screen; -1 while no screen is taken over.
std::atomic<int> resize_notice_fd{-1};

void on_resize(int) {
    // write may change errno just before the interrupted code reads its own.
    const int saved_errno = errno;
    const int fd = resize_notice_fd.load();
    if (fd >= 0) {
        const char byte = 0;
        // Non-blocking: a full pipe already holds a notice.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

void install_resize_handler() {
    // The initializer runs once per process; later screens only change the descriptor in
    // resize_notice_fd.
    static const bool installed = [] {
        set_signal_handler(SIGWINCH, on_resize, SA_RESTART);
        return true;
    }();
    (void)installed;
}

Result<Size, TerminalError> size_of(int fd) {
    winsize window{};
    if (::ioctl(fd, TIOCGWINSZ, &window) != 0)
        return std::unexpected(system_call_failed("ioctl(TIOCGWINSZ)"));
    if (window.ws_col == 0 || window.ws_row == 0)
        return unreported_size;
    return Size{window.ws_col, window.ws_row};
}

} // namespace

// Closes the pipe ends it holds, but the terminal only if create opened it.
struct Screen::Descriptors {
    int terminal = -1;
    bool owns_terminal = false;
    std::array<int, 2> resize_pipe{-1, -1};

    ~Descriptors() {
        if (owns_terminal)
            ::close(terminal);
        for (const int fd : resize_pipe) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

Result<std::unique_ptr<Screen>, TerminalError> Screen::create() {
    const int fd = ::open(controlling_terminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(
            terminal_error::OpenFailed{controlling_terminal, std::strerror(errno)});
    auto screen = create_on(fd);
    // Ownership passes only on success. On failure the Descriptors never owned fd, so it is closed
    // here exactly once.
    if (screen)
        (*screen)->descriptors_->owns_terminal = true;
    else
        ::close(fd);
    return screen;
}

Result<std::unique_ptr<Screen>, TerminalError> Screen::create_on(int fd) {
    if (::isatty(fd) != 1)
        return std::unexpected(terminal_error::NotATerminal{fd});
    auto size = size_of(fd);
    if (!size)
        return std::unexpected(size.error());
    auto descriptors = std::make_unique<Descriptors>();
    descriptors->terminal = fd;
    if (::pipe2(descriptors->resize_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0)
        return std::unexpected(system_call_failed("pipe2"));
    return std::unique_ptr<Screen>(new Screen(std::move(descriptors), *size));
}

Screen::Screen(std::unique_ptr<Descriptors> descriptors, Size size)
    : descriptors_(std::move(descriptors)), grid_(size) {}

Screen::~Screen() {
    restore();
}

Result<void, TerminalError> Screen::init() {
    if (taken_)
        return std::unexpected(terminal_error::AlreadyTaken{});
    if (auto taken = take_over(descriptors_->terminal); !taken)
        return taken;
    taken_ = true;
    // Stored before the handler goes in, so that the first SIGWINCH finds a pipe to write to.
    resize_notice_fd.store(descriptors_->resize_pipe[1]);
    install_resize_handler();
    std::string bytes(sequence::enter);
    {
        std::lock_guard lock(mutex_);
        // The encoder knows nothing of the terminal's state after the takeover, so the first batch
        // repaints the whole grid with explicit moves and styles.
        encoder_.forget_state();
        grid_.redraw_all();
        grid_.render(encoder_);
        bytes += encoder_.take();
    }
    write_out(bytes);
    flusher_ = std::thread(&Screen::flush_loop, this);
    return {};
}

void Screen::enable_mouse() {
    write_out(sequence::mouse_on);
}

// May run twice, as when the destructor follows an explicit call: by then the thread is no longer
// joinable and taken_ is false.
void Screen::restore() {
    {
        // Setting the flag under the lock keeps it from falling between the flusher's check and
        // its wait, where the notice would be lost. The lock must be released before the join,
        // since the flusher needs it to wake.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    flush_wake_.notify_all();
    if (flusher_.joinable())
        flusher_.join();
    if (taken_) {
        resize_notice_fd.store(-1);
        give_back();
        taken_ = false;
    }
}

void Screen::put(int column, int row, std::string_view text, const Style& style) {
    std::lock_guard lock(mutex_);
    grid_.put(column, row, text, style);
}

void Screen::clear() {
    std::lock_guard lock(mutex_);
    grid_.clear();
}

Size Screen::size() const {
    std::lock_guard lock(mutex_);
    return grid_.size();
}

void Screen::show() {
    std::lock_guard lock(mutex_);
    if (grid_.changed())
        ask_for_flush();
}

void Screen::ask_for_flush() {
    // Read before changed() records this change, so it tells whether a write was already planned.
    const bool idle = !pacer_.due();
    pacer_.changed(FlushPacer::Clock::now());
    // While a write is pending the flusher wakes by itself when it is due and finds the later
    // changes then: only the first change after a write needs to wake it.
    if (idle)
        flush_wake_.notify_one();
}

void Screen::flush_loop() {
    // The pacer's settle time is far below the kernel's usual slack for timed waits (50 us).
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    std::unique_lock lock(mutex_);
    // After each wait the loop checks again, so a stray wake-up writes nothing early. Changes not
    // yet due when stopping_ is set are never written.
    while (!stopping_) {
        const auto due = pacer_.due();
        if (!due) {
            flush_wake_.wait(lock);
            continue;
        }
        if (FlushPacer::Clock::now() < *due) {
            flush_wake_.wait_until(lock, *due);
            continue;
        }
        // Rendering, written() and take() share one hold of the lock, so a change drawn during the
        // write below belongs to the next batch.
        grid_.render(encoder_);
        pacer_.written();
        const std::string bytes = encoder_.take();
        lock.unlock();
        write_out(bytes);
        lock.lock();
    }
}

void Screen::write_out(std::string_view bytes) {
    std::lock_guard lock(output_mutex_);
    // Once the terminal is given back, the screen is the user's own again. A signal can give it
    // back during a write, which the routine's leading CAN then cuts short.
    if (!given_back())
        write_all(descriptors_->terminal, bytes);
}

std::optional<Event> Screen::next_event() {
    std::array<char, 4096> buffer{};
    while (!input_ended_) {
        if (auto event = decoder_.next())
            return event;
        std::array<pollfd, 2> watched{
            {{descriptors_->terminal, POLLIN, 0}, {descriptors_->resize_pipe[0], POLLIN, 0}}};
        // Held bytes limit the wait to 50 ms; with none held, -1 waits without a limit.
        const int wait =
            decoder_.holding() ? static_cast<int>(InputDecoder::ambiguity_wait.count()) : -1;
        const int ready = ::poll(watched.data(), watched.size(), wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0) {
            // Silence after a lone ESC makes it the Escape key, which the next turn of the loop
            // returns.
            decoder_.settle();
            continue;
        }
        // A resize goes first; terminal input that is also ready stays unread until a later call.
        if (watched[1].revents & POLLIN)
            return resized();
        // A hang-up is read too: bytes still waiting are decoded, and a read of 0 or an error then
        // ends the input.
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::read(descriptors_->terminal, buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                break;
            decoder_.push(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
    input_ended_ = true;
    return std::nullopt;
}

std::optional<Event> Screen::resized() {
    std::array<char, 64> notices{};
    // The pipe is non-blocking, so the loop ends once it is empty, and several signals make one
    // event. Draining comes before the size query: a resize in between leaves a new notice and is
    // seen next time.
    while (::read(descriptors_->resize_pipe[0], notices.data(), notices.size()) > 0) {
    }
    const auto size = size_of(descriptors_->terminal);
    std::lock_guard lock(mutex_);
    // If the query fails, the grid keeps its size and the event reports that one.
    if (size)
        grid_.resize(*size);
    ask_for_flush();
    return ResizeEvent{grid_.size()};
}

} // namespace platform::terminal
