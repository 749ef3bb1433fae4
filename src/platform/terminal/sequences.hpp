#pragma once

// The control sequences the screen sends, in the form every terminal emulator in use reads.

#include <string_view>

namespace platform::terminal::sequence {

/// The alternate screen, so that the user's own screen is back as it was at the end, and the
/// cursor hidden.
inline constexpr std::string_view enter = "\x1b[?1049h\x1b[?25l";

/// Reports of presses and releases (1000), of motion with a button held (1002) and without
/// (1003), in the SGR form (1006), which has no limit on coordinates and names the released
/// button.
inline constexpr std::string_view mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";

/// Everything the screen changed, undone. CAN first cancels a sequence that a write cut short
/// may have left open, so that what follows is read from its start; mouse reporting goes off
/// whether it was on or not.
inline constexpr std::string_view give_back =
    "\x18\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";

} // namespace platform::terminal::sequence
