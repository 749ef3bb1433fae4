#pragma once

#include <string>

namespace quillmesh {

/// The network every board joins unless told otherwise: the same in every build.
std::string default_network_hex();
/// The topic every board draws on unless told otherwise: the same in every build.
std::string default_topic_hex();
/// No relay server serves this project publicly, so the default names none that resolves: under
/// the reserved top-level domain ".invalid", a board works on its local network and waits for
/// nothing. A relay of one's own is passed with "-relay".
inline constexpr const char* default_relay_url = "https://relay.quillmesh.invalid/";
inline constexpr const char* default_data_dir = ".quillmesh";

} // namespace quillmesh
