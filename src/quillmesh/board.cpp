/*
 * Runs the drawing loop on the caller's thread, beside two worker threads that publish presence
 * and mark silent peers offline. Key events change the participant's own choice in the peer table;
 * primary-button mouse events draw a cell and then publish it. That choice is read afresh from the
 * table for each cell, header and presence message, so a change needs no further hand-over.
 * Incoming bodies are decoded by the last two functions, which log what fails to decode.
 */
#include "quillmesh/board.hpp"

#include "quillmesh/palette.hpp"
#include "quillmesh/payloads.hpp"
#include "quillmesh/random_pick.hpp"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quillmesh {
namespace {

using platform::terminal::KeyCode;
using platform::terminal::KeyEvent;
using platform::terminal::MouseButtons;
using platform::terminal::MouseEvent;
using platform::terminal::Style;

constexpr const char* block = "\u2588";

// Logs only the start of a long body: of 1000 bytes, the first 256 are kept.
void log_undecodable(JsonLog& log, const std::string& author, platform::ByteView body) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()),
                                std::min(body.size(), max_logged_payload));
    // Fixed record: the payload goes under a second "msg" key, as readers of the log expect.
    log.write(LogLevel::debug, "unmarshal failed",
              {{"author", author}, {"msg", std::string(text)}});
}

// The caller decides how serious a failure is: the first announcement in run_board ends the board,
// while later ones from the presence thread are only logged.
platform::Result<void, BoardError> publish_presence(Board& board) {
    const OwnChoice own = board.peers.own();
    auto published =
        board.publish_presence(encode_presence({board.name, own.emoji_idx, own.color_idx}));
    if (!published)
        return std::unexpected(board_error::PresenceFailed{published.error()});
    return {};
}

/// Runs `step` every `interval` until a stop is requested.
void every(std::stop_token stop, std::chrono::seconds interval, const std::function<void()>& step) {
    // Guards no shared data; the condition variable just needs a lock to wait with.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The wait comes before the step, so the first step runs one full interval after the start. A
    // stop during the wait returns without another step.
    for (;;) {
        // Nothing but a stop request wakes it early.
        wake.wait_for(lock, stop, interval, [] { return false; });
        if (stop.stop_requested())
            return;
        step();
    }
}

void draw_own_cell(Board& board, const MouseEvent& mouse) {
    board.screen.put(mouse.column, mouse.row, block, Style{get_color(board.peers.own().color_idx)});
    board.screen.show();
}

/// What one event asks of the board: go on, end, or the failure that ends it.
enum class Step { go_on, end };

// A new color applies to the next cell drawn at once, but peers hear of a new emoji or color only
// with the next timed presence message. Other keys are ignored.
platform::Result<Step, BoardError> handle_key(Board& board, const KeyEvent& key) {
    using platform::terminal::ctrl_key;
    if (key.code == ctrl_key('c'))
        return Step::end;
    if (key.code == ctrl_key('e'))
        board.peers.choose_emoji(random_key(emoji_count));
    else if (key.code == ctrl_key('s'))
        board.peers.choose_color(random_key(color_count));
    return Step::go_on;
}

// Draws before publishing, so the participant's own block does not wait for the send. A failed
// send becomes the error that ends run_board.
platform::Result<Step, BoardError> handle_mouse(Board& board, const MouseEvent& mouse) {
    if (mouse.buttons != MouseButtons::primary)
        return Step::go_on;
    draw_own_cell(board, mouse);
    const OwnChoice own = board.peers.own();
    auto published = board.publish_cell(encode_cursor({mouse.column, mouse.row, own.color_idx}));
    if (!published)
        return std::unexpected(board_error::PublishFailed{published.error()});
    return Step::go_on;
}

void draw_board_header(Board& board) {
    draw_header(board.screen, board.node_id, board.topic,
                {board.vkey, board.name, board.peers.own()}, board.peers.peers());
}

} // namespace

platform::Result<void, BoardError> run_board(Board& board) {
    board.screen.enable_mouse();
    // The screen was blank when it was taken over, and the stored cells have been arriving since
    // the topic's stream opened: blanking it now would wipe some of them out.
    if (auto first = publish_presence(board); !first)
        return first;

    // Both threads hold board by reference, which is sound only because they are joined before
    // run_board returns. A stop is noticed between steps, so leaving the loop waits for a
    // publication already under way.
    std::jthread presence([&board](std::stop_token stop) {
        every(stop, presence_interval, [&board] {
            if (auto published = publish_presence(board); !published)
                board.log.write(LogLevel::debug, "unable to publish presence",
                                {{"err", published.error().message()}});
        });
    });
    std::jthread offline([&board](std::stop_token stop) {
        every(stop, offline_check_interval,
              [&board] { board.peers.mark_silent_offline(WallClock::now()); });
    });

    // The threads are asked to stop and joined on every way out of the loop.
    for (;;) {
        board.screen.show();
        draw_board_header(board);
        const auto event = board.screen.next_event();
        // No event means the input has ended, which counts as a normal end, just like Ctrl+C.
        if (!event)
            return {};
        // An event that is neither key nor mouse keeps this value, so the loop simply goes round
        // and redraws.
        platform::Result<Step, BoardError> step = Step::go_on;
        if (const auto* key = std::get_if<KeyEvent>(&*event))
            step = handle_key(board, *key);
        else if (const auto* mouse = std::get_if<MouseEvent>(&*event))
            step = handle_mouse(board, *mouse);
        if (!step)
            return std::unexpected(step.error());
        if (*step == Step::end)
            return {};
    }
}

void draw_received_cell(platform::terminal::Screen& screen, JsonLog& log, const std::string& author,
                        platform::ByteView body) {
    const auto cursor = decode_cursor(body);
    if (!cursor) {
        log_undecodable(log, author, body);
        return;
    }
    const auto size = screen.size();
    // Cells count from zero: at a width of 80, x = 79 is drawn and x = 80 is dropped without a log
    // entry. Checking before the casts means only coordinates inside the screen are narrowed to
    // int.
    if (cursor->x < 0 || cursor->x >= size.width || cursor->y < 0 || cursor->y >= size.height)
        return;
    screen.put(static_cast<int>(cursor->x), static_cast<int>(cursor->y), block,
               Style{get_color(cursor->color_idx)});
    screen.show();
}

// An undecodable message returns before heard is called, so it does not count as a sign of life
// from its author.
void take_presence(PeerTable& peers, JsonLog& log, const std::string& author,
                   platform::ByteView body, WallClock::time_point now) {
    const auto presence = decode_presence(body);
    if (!presence) {
        log_undecodable(log, author, body);
        return;
    }
    peers.heard(author, *presence, now);
}

} // namespace quillmesh
