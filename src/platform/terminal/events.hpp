#pragma once

// What the terminal reports: keys, mouse reports and changes of its size.

#include <cstdint>
#include <variant>

namespace platform::terminal {

/// The screen's size in cells.
struct Size {
    int width = 0;
    int height = 0;

    bool operator==(const Size&) const = default;
};

/// The key a key event reports. Ctrl with a letter reports under the letter's upper-case code
/// (Ctrl+C is 67), so that plain text, reported as `rune` with its character, never collides with
/// it; the named keys have codes above every letter. Ctrl+H, Ctrl+I and Ctrl+M send the very bytes
/// of Backspace, Tab and Enter, and are reported as those keys.
enum class KeyCode : std::uint16_t {
    rune = 256,
    enter,
    tab,
    backspace,
    escape,
    delete_key,
    insert,
    home,
    end,
    page_up,
    page_down,
    up,
    down,
    left,
    right,
};

/// The code of Ctrl with `letter`, in either case.
constexpr KeyCode ctrl_key(char letter) {
    const char upper =
        letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    return static_cast<KeyCode>(upper);
}

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;

    bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
    KeyCode code = KeyCode::rune;
    /// The character typed, for `KeyCode::rune`; 0 otherwise.
    char32_t rune = 0;
    /// Modifiers beyond those the code itself names: Ctrl is part of a Ctrl letter's code.
    Modifiers modifiers;

    bool operator==(const KeyEvent&) const = default;
};

/// The buttons a mouse report leaves held. A report names one button, so this is one of them or
/// none: a press or a drag holds its button, a release or a motion holds none, and a turn of the
/// wheel is reported as its own button.
enum class MouseButtons : std::uint8_t {
    none,
    primary,
    middle,
    secondary,
    wheel_up,
    wheel_down,
};

/// A mouse report at a cell, counted from 0 at the top left. A report may name a cell outside
/// the screen as it is now (the terminal can be resized between the report and its reading).
struct MouseEvent {
    int column = 0;
    int row = 0;
    MouseButtons buttons = MouseButtons::none;
    Modifiers modifiers;

    bool operator==(const MouseEvent&) const = default;
};

/// The terminal changed its size; the screen has taken the new size and will redraw it all.
struct ResizeEvent {
    Size size;

    bool operator==(const ResizeEvent&) const = default;
};

using Event = std::variant<KeyEvent, MouseEvent, ResizeEvent>;

} // namespace platform::terminal
