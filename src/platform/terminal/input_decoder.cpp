#include "platform/terminal/input_decoder.hpp"

#include "platform/base/invariant.hpp"

#include <termkey.h>

namespace platform::terminal {

namespace {

Modifiers modifiers_of(int bits) {
    return {(bits & TERMKEY_KEYMOD_SHIFT) != 0, (bits & TERMKEY_KEYMOD_ALT) != 0,
            (bits & TERMKEY_KEYMOD_CTRL) != 0};
}

std::optional<KeyCode> named_key(TermKeySym sym) {
    switch (sym) {
    case TERMKEY_SYM_ENTER:
        return KeyCode::enter;
    case TERMKEY_SYM_TAB:
        return KeyCode::tab;
    case TERMKEY_SYM_BACKSPACE:
        return KeyCode::backspace;
    case TERMKEY_SYM_ESCAPE:
        return KeyCode::escape;
    case TERMKEY_SYM_DELETE:
        return KeyCode::delete_key;
    case TERMKEY_SYM_INSERT:
        return KeyCode::insert;
    case TERMKEY_SYM_HOME:
        return KeyCode::home;
    case TERMKEY_SYM_END:
        return KeyCode::end;
    case TERMKEY_SYM_PAGEUP:
        return KeyCode::page_up;
    case TERMKEY_SYM_PAGEDOWN:
        return KeyCode::page_down;
    case TERMKEY_SYM_UP:
        return KeyCode::up;
    case TERMKEY_SYM_DOWN:
        return KeyCode::down;
    case TERMKEY_SYM_LEFT:
        return KeyCode::left;
    case TERMKEY_SYM_RIGHT:
        return KeyCode::right;
    default:
        return std::nullopt;
    }
}

KeyEvent text_key(const TermKeyKey& key) {
    Modifiers modifiers = modifiers_of(key.modifiers);
    const long c = key.code.codepoint;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (modifiers.ctrl && letter) {
        modifiers.ctrl = false;
        return {ctrl_key(static_cast<char>(c)), 0, modifiers};
    }
    return {KeyCode::rune, static_cast<char32_t>(c), modifiers};
}

/// libtermkey names buttons 1 (primary), 2 (middle), 3 (secondary) and 4 and 5 for the wheel;
/// it reports motion with no button held as a release of button 0.
MouseButtons buttons_held(TermKeyMouseEvent action, int button) {
    if (action == TERMKEY_MOUSE_RELEASE)
        return MouseButtons::none;
    switch (button) {
    case 1:
        return MouseButtons::primary;
    case 2:
        return MouseButtons::middle;
    case 3:
        return MouseButtons::secondary;
    case 4:
        return MouseButtons::wheel_up;
    case 5:
        return MouseButtons::wheel_down;
    default:
        return MouseButtons::none;
    }
}

} // namespace

/// The library's own state, behind this file so that no other sees its header.
struct InputDecoder::Library {
    TermKey* keys = nullptr;

    std::optional<Event> event_of(const TermKeyKey& key) const {
        switch (key.type) {
        case TERMKEY_TYPE_UNICODE:
            return text_key(key);
        case TERMKEY_TYPE_KEYSYM: {
            const auto code = named_key(key.code.sym);
            if (!code)
                return std::nullopt;
            return KeyEvent{*code, 0, modifiers_of(key.modifiers)};
        }
        case TERMKEY_TYPE_MOUSE: {
            TermKeyMouseEvent action = TERMKEY_MOUSE_UNKNOWN;
            int button = 0;
            int line = 0;
            int column = 0;
            termkey_interpret_mouse(keys, &key, &action, &button, &line, &column);
            if (action == TERMKEY_MOUSE_UNKNOWN)
                return std::nullopt;
            // The terminal counts from 1.
            return MouseEvent{column - 1, line - 1, buttons_held(action, button),
                              modifiers_of(key.modifiers)};
        }
        default:
            return std::nullopt;
        }
    }
};

// Made from the "vt100" entry and fed bytes rather than given the descriptor: with the entry of
// the terminal in use (xterm-256color) libtermkey 0.22 garbles SGR mouse reports, and reading
// is the screen's, which also waits for resizes.
InputDecoder::InputDecoder() : library_(std::make_unique<Library>()) {
    library_->keys = termkey_new_abstract("vt100", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CTRLC);
    if (library_->keys == nullptr)
        invariant_broken("libtermkey could not make a decoder");
    // Backspace sends DEL on most terminals and BS on some: one key either way.
    termkey_set_canonflags(library_->keys, TERMKEY_CANON_DELBS);
}

InputDecoder::~InputDecoder() {
    termkey_destroy(library_->keys);
}

void InputDecoder::push(std::string_view bytes) {
    while (!bytes.empty()) {
        // A full buffer takes nothing, which libtermkey reports as -1.
        const std::size_t pushed = termkey_push_bytes(library_->keys, bytes.data(), bytes.size());
        const std::size_t taken = pushed == static_cast<std::size_t>(-1) ? 0 : pushed;
        bytes.remove_prefix(taken);
        decode(false);
        // A full buffer that decodes to nothing holds an unfinished sequence that cannot end
        // within it: taking it as it is makes room.
        if (taken == 0)
            decode(true);
    }
}

std::optional<Event> InputDecoder::next() {
    if (events_.empty())
        return std::nullopt;
    Event event = events_.front();
    events_.pop_front();
    return event;
}

std::chrono::milliseconds InputDecoder::ambiguity_wait() const {
    return std::chrono::milliseconds(termkey_get_waittime(library_->keys));
}

void InputDecoder::settle() {
    decode(true);
}

void InputDecoder::decode(bool force) {
    TermKeyKey key;
    for (;;) {
        const TermKeyResult result = force ? termkey_getkey_force(library_->keys, &key)
                                           : termkey_getkey(library_->keys, &key);
        holding_ = result == TERMKEY_RES_AGAIN;
        if (result != TERMKEY_RES_KEY)
            return;
        if (auto event = library_->event_of(key))
            events_.push_back(*event);
    }
}

} // namespace platform::terminal
