#pragma once

#include "platform/terminal/screen.hpp"
#include "quillmesh/peer_table.hpp"

#include <map>
#include <string>

namespace quillmesh {

/// Who the participant is, for the header.
struct OwnEntry {
    std::string vkey;
    std::string name;
    OwnChoice choice;
};

/// Draws the top three rows: the node id to share, the topic, and the peers online with the
/// participant among them, each as its animal and a diamond in its colour, in key order.
void draw_header(platform::terminal::Screen& screen, const std::string& node_id,
                 const std::string& topic, const OwnEntry& own,
                 const std::map<std::string, Peer>& peers);

} // namespace quillmesh
