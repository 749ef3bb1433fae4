#pragma once

#include "platform/base/result.hpp"
#include "platform/terminal/cell_grid.hpp"
#include "platform/terminal/events.hpp"
#include "platform/terminal/flush_pacer.hpp"
#include "platform/terminal/input_decoder.hpp"
#include "platform/terminal/output_encoder.hpp"
#include "platform/terminal/style.hpp"
#include "platform/terminal/terminal_error.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace platform::terminal {

/// The terminal as a program draws on it and reads it: a buffer of styled cells that any thread
/// may draw into and show, and the key and mouse events the terminal sends.
///
/// Threads: `put`, `clear`, `size` and `show` from any thread; `next_event` from one thread at
/// a time; `init`, `enable_mouse` and `restore` from the thread that made the screen.
/// Showing is done by a thread of the screen's own, so that no drawing thread ever waits for
/// the terminal: it writes what changed since its last write, and what changes while it waits
/// or writes goes out together in its next write.
/// End: `restore`, or dropping the screen, gives the terminal back; so does any way the process
/// ends once `init` has taken it (see takeover.hpp).
class Screen {
public:
    /// A screen on the process's controlling terminal.
    static Result<std::unique_ptr<Screen>, TerminalError> create();
    /// A screen on the terminal open on `fd`, which stays the caller's to close.
    static Result<std::unique_ptr<Screen>, TerminalError> create_on(int fd);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    /// Takes the terminal over: raw modes, the alternate screen, the cursor hidden, the screen
    /// blank.
    Result<void, TerminalError> init();
    /// Asks the terminal to report presses, releases, drags and motion of the mouse.
    void enable_mouse();
    /// Gives the terminal back as it was before `init`; nothing is shown after it.
    void restore();

    /// Draws `text` from `column` rightwards in `row` (from 0 at the top left); what falls
    /// outside the screen is left out. Seen once shown.
    void put(int column, int row, std::string_view text, const Style& style);
    /// Blanks every cell in the default style.
    void clear();
    Size size() const;
    /// Has what was drawn written to the terminal, soon: see `FlushPacer`.
    void show();

    /// Waits for the next event; nothing once the terminal's input has ended (it hung up), and
    /// at once from then on.
    std::optional<Event> next_event();

private:
    struct Descriptors;
    Screen(std::unique_ptr<Descriptors> descriptors, Size size);

    /// With `mutex_` held.
    void ask_for_flush();
    void flush_loop();
    void write_out(std::string_view bytes);
    std::optional<Event> resized();

    std::unique_ptr<Descriptors> descriptors_;

    mutable std::mutex mutex_;
    std::condition_variable flush_wake_;
    CellGrid grid_;
    OutputEncoder encoder_;
    FlushPacer pacer_;
    bool stopping_ = false;

    /// Keeps the writes of the flushing thread and of the mode changes apart.
    std::mutex output_mutex_;
    std::thread flusher_;
    bool taken_ = false;

    InputDecoder decoder_;
    bool input_ended_ = false;
};

} // namespace platform::terminal
