// The board: people draw together on one shared board in their terminals.

#include "platform/terminal/screen.hpp"
#include "quillmesh/board.hpp"
#include "quillmesh/board_callbacks.hpp"
#include "quillmesh/data_dir.hpp"
#include "quillmesh/json_log.hpp"
#include "quillmesh/node_setup.hpp"
#include "quillmesh/options.hpp"
#include "quillmesh/settings.hpp"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <optional>

namespace {

using namespace quillmesh;

constexpr const char* log_file_name = "debug.log";

/// A failed step of the start or the board: what is logged at level error and told the user.
struct Failure {
    std::string message;
    LogAttributes attributes;
};

/// What the program holds while it runs, given back in reverse on every way out.
struct Run {
    std::unique_ptr<platform::terminal::Screen> screen;
    std::optional<JsonLog> log;

    /// Logs `failure` where the log is open, gives the terminal back, and then tells the user on
    /// standard error, where a line written on the alternate screen would vanish with it.
    [[noreturn]] void fail(const Failure& failure) {
        if (log)
            log->write(LogLevel::error, failure.message, failure.attributes);
        end();
        fmt::print(stderr, "{}\n",
                   plain_record(LogLevel::error, failure.message, failure.attributes));
        std::fflush(stderr);
        // The node's threads still run; ending here keeps them from meeting static destructors.
        std::_Exit(EXIT_FAILURE);
    }

    void end() {
        log.reset();
        if (screen)
            screen->restore();
    }
};

Options options_or_exit(int argc, char** argv) {
    const auto parsed = parse_options(std::vector<std::string>(argv, argv + argc));
    if (std::holds_alternative<HelpAsked>(parsed)) {
        fmt::print(stderr, "{}", usage_summary());
        std::exit(EXIT_SUCCESS);
    }
    if (const auto* complaint = std::get_if<Complaint>(&parsed)) {
        fmt::print(stderr, "{}\n{}", complaint->text, usage_summary());
        std::exit(2);
    }
    return std::get<Options>(parsed);
}

} // namespace

int main(int argc, char** argv) {
    const Options options = options_or_exit(argc, argv);
    Run run;

    auto screen = platform::terminal::Screen::create();
    if (!screen)
        run.fail({"unable to create screen", {{"err", screen.error().message()}}});
    run.screen = std::move(*screen);
    if (auto taken = run.screen->init(); !taken) {
        run.screen.reset();
        run.fail({"unable to init screen", {{"err", taken.error().message()}}});
    }

    const auto data_dir = absolute_data_dir(options.data);
    if (!data_dir)
        run.fail({"unable to determine data dir", {{"err", data_dir.error()}}});
    if (auto made = make_data_dir(*data_dir); !made)
        run.fail({"unable to create data dir", {{"path", *data_dir}, {"err", made.error()}}});

    auto log = JsonLog::open(in_data_dir(*data_dir, log_file_name));
    if (!log)
        run.fail(
            {"unable to create logger",
             {{"err", fmt::format("failed to create log file err={}", log.error().message())}}});
    run.log.emplace(std::move(*log));

    const auto settings = initial_settings(*data_dir);
    if (!settings)
        run.fail({"unable to retrieve settings", {{"err", settings.error().message()}}});

    PeerTable peers({settings->emoji_idx, settings->color_idx});
    auto cells = std::make_shared<CursorHandler>(*run.screen, *run.log);
    auto presence = std::make_shared<PresenceHandler>(peers, *run.log);
    const auto session = new_node(options, *data_dir, *settings, cells, presence);
    if (!session)
        run.fail({"unable to create node", {{"err", session.error().message()}}});

    Board board{*run.screen,
                peers,
                *run.log,
                settings->vkey,
                settings->name,
                session->node->id()->to_hex(),
                session->topic,
                cell_publisher(session->cursor_stream),
                presence_publisher(session->presence_stream)};
    if (auto ran = run_board(board); !ran)
        run.fail({"oops, program failed", {{"err", ran.error().message()}}});

    run.end();
    // As on a failure, the node is not shut down: its threads end with the process.
    std::_Exit(EXIT_SUCCESS);
}
