#pragma once

// The drawing board: a full-screen loop that puts a block wherever the participant presses or
// drags with the primary button and publishes each cell, beside two tasks that announce the
// participant every few seconds and mark silent peers offline. Cells and presence of others
// arrive through `draw_received_cell` and `take_presence`, on whatever thread delivers them.

#include "platform/base/bytes.hpp"
#include "platform/base/error.hpp"
#include "platform/base/result.hpp"
#include "platform/terminal/screen.hpp"
#include "quillmesh/header.hpp"
#include "quillmesh/json_log.hpp"
#include "quillmesh/peer_table.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace quillmesh {

namespace board_error {
struct PublishFailed {
    static constexpr std::string_view name = "PublishFailed";
    static constexpr std::string_view text = "unable to publish: {}";
    std::string reason;
};
struct PresenceFailed {
    static constexpr std::string_view name = "PresenceFailed";
    static constexpr std::string_view text = "unable to publish presence: {}";
    std::string reason;
};
} // namespace board_error

class BoardError
    : public platform::ErrorOf<board_error::PublishFailed, board_error::PresenceFailed> {
public:
    using ErrorOf::ErrorOf;
};

/// Sends a body through the node: the reason it could not, as the user reads it.
using Publish = std::function<platform::Result<void, std::string>(const std::string& body)>;

/// What the board draws on, shows and publishes through. The references outlive the board.
struct Board {
    platform::terminal::Screen& screen;
    PeerTable& peers;
    JsonLog& log;
    /// The participant, with the choice the header shows taken from `peers` at each pass.
    std::string vkey;
    std::string name;
    std::string node_id;
    std::string topic;
    Publish publish_cell;
    Publish publish_presence;
};

/// How often the board announces the participant, and looks for peers gone silent.
inline constexpr std::chrono::seconds presence_interval{3};
inline constexpr std::chrono::seconds offline_check_interval{4};
/// The longest piece of an undecodable payload that goes to the log.
inline constexpr std::size_t max_logged_payload = 256;

/// Runs until Ctrl+C or the end of the terminal's input; a failed publication ends it early.
platform::Result<void, BoardError> run_board(Board& board);

/// Draws a cell a peer (or the participant) published; anything that is no cell on the screen
/// is logged or left out.
void draw_received_cell(platform::terminal::Screen& screen, JsonLog& log, const std::string& author,
                        platform::ByteView body);
/// Records a presence message that arrived at `now`; anything undecodable is logged.
void take_presence(PeerTable& peers, JsonLog& log, const std::string& author,
                   platform::ByteView body, WallClock::time_point now);

} // namespace quillmesh
