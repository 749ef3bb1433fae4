#include "quillmesh/header.hpp"

#include "quillmesh/palette.hpp"

#include <fmt/format.h>

namespace quillmesh {
namespace {

using platform::terminal::Rgb;
using platform::terminal::Style;

constexpr const char* bullet = "\u00B7";
constexpr const char* diamond = "\u25C6";
/// The cells each peer takes in the row of peers: its animal, a blank, the diamond and room.
constexpr int emoji_padding = 5;
constexpr Rgb header_color = Rgb::from_hex(0xF5FFFA);

} // namespace

void draw_header(platform::terminal::Screen& screen, const std::string& node_id,
                 const std::string& topic, const OwnEntry& own,
                 const std::map<std::string, Peer>& peers) {
    // The participant's own entry shows whether or not its own presence came back to it.
    std::map<std::string, Peer> shown = peers;
    shown[own.vkey] = {own.name, own.choice.emoji_idx, own.choice.color_idx, {}, true};

    const Style header_style{header_color, true};
    screen.put(0, 0, fmt::format("SHARE {} {}", bullet, node_id), header_style);
    screen.put(0, 1, fmt::format("TOPIC {} {}", bullet, topic), header_style);
    const std::string peers_label = fmt::format("PEERS {}", bullet);
    screen.put(0, 2, peers_label, header_style);

    // One cell stays between the label, of fewer cells than bytes, and the first peer.
    int column = static_cast<int>(peers_label.size());
    const int width = screen.size().width;
    if (column < width)
        screen.put(column, 2, std::string(static_cast<std::size_t>(width - column), ' '), {});
    for (const auto& [key, peer] : shown) {
        if (!peer.online)
            continue;
        screen.put(column, 2, fmt::format("{} {}", get_emoji(peer.emoji_idx), diamond),
                   Style{get_color(peer.color_idx), false});
        column += emoji_padding;
    }
    screen.show();
}

} // namespace quillmesh
