// What drawing costs until it is on the terminal: cells put and shown on a screen over a
// pseudo-terminal, whose other end the benchmark reads as a terminal emulator would, until the
// last cell has arrived.

#include "platform/terminal/screen.hpp"

#include <array>
#include <benchmark/benchmark.h>
#include <cstring>
#include <pty.h>
#include <unistd.h>

namespace platform::terminal {
namespace {

constexpr int width = 200;
constexpr int height = 50;

class Terminal {
public:
    Terminal() {
        winsize size{};
        size.ws_col = width;
        size.ws_row = height;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            std::abort();
        screen_ = std::move(*Screen::create_on(slave_));
        if (!screen_->init())
            std::abort();
    }
    ~Terminal() {
        screen_.reset();
        ::close(master_);
        ::close(slave_);
    }

    Screen& screen() { return *screen_; }

    /// Reads until `marker`, a byte no sequence of the screen holds, has arrived.
    void read_until(char marker) {
        std::array<char, 65536> buffer{};
        for (;;) {
            const ssize_t got = ::read(master_, buffer.data(), buffer.size());
            if (got <= 0)
                std::abort();
            if (std::memchr(buffer.data(), marker, static_cast<std::size_t>(got)) != nullptr)
                return;
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<Screen> screen_;
};

/// The last cell of a batch, at the bottom right, alternating so that it always changes.
char put_marker(Screen& screen, int round) {
    const char marker = round % 2 == 0 ? 'A' : 'B';
    screen.put(width - 1, height - 1, std::string(1, marker), {});
    screen.show();
    return marker;
}

/// A board replaying its store: every cell is put and shown by itself, in colours that change,
/// each place drawn ten times over.
void replay_100000_cells_until_shown(benchmark::State& state) {
    constexpr int cells = 100'000;
    Terminal terminal;
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < cells; ++i) {
            const Style style{Rgb::from_hex(0x102030u * static_cast<std::uint32_t>(i + round)),
                              false};
            terminal.screen().put(i % width, (i / width) % (height - 1), "\u2588", style);
            terminal.screen().show();
        }
        terminal.read_until(put_marker(terminal.screen(), round++));
    }
    state.counters["per_iteration"] = cells;
}
BENCHMARK(replay_100000_cells_until_shown)->UseRealTime()->Unit(benchmark::kMillisecond);

/// A click or a cell from a peer: one cell, from its put until the terminal has it.
void one_cell_until_shown(benchmark::State& state) {
    Terminal terminal;
    int round = 0;
    for (auto _ : state)
        terminal.read_until(put_marker(terminal.screen(), round++));
}
BENCHMARK(one_cell_until_shown)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace platform::terminal
