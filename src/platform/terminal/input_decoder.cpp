#include "platform/terminal/input_decoder.hpp"

#include <array>
#include <charconv>

namespace platform::terminal {

namespace {

constexpr char escape = '\x1b';
constexpr char32_t replacement = 0xFFFD;

/// What reading at the start of the bytes gave: `used` bytes and maybe an event; `used` is 0
/// while the bytes end before what they begin.
struct Step {
    std::size_t used = 0;
    std::optional<Event> event;
};

constexpr Step incomplete{};

Step key(std::size_t used, KeyCode code, Modifiers modifiers = {}) {
    return {used, KeyEvent{code, 0, modifiers}};
}

Step text(std::size_t used, char32_t rune, Modifiers modifiers = {}) {
    return {used, KeyEvent{KeyCode::rune, rune, modifiers}};
}

Step control(char byte) {
    constexpr Modifiers ctrl{false, false, true};
    switch (byte) {
    case '\r':
        return key(1, KeyCode::enter);
    case '\t':
        return key(1, KeyCode::tab);
    case '\b':
    case '\x7f':
        return key(1, KeyCode::backspace);
    case '\0':
        return text(1, U' ', ctrl);
    default:
        break;
    }
    if (byte >= 0x01 && byte <= 0x1a)
        return key(1, ctrl_key(static_cast<char>('A' + byte - 1)));
    // 0x1c to 0x1f: Ctrl with \ ] ^ _.
    return text(1, static_cast<char32_t>(byte + 0x40), ctrl);
}

/// One UTF-8 character; ill-formed bytes are one U+FFFD each.
Step utf8(std::string_view bytes, bool settling) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t rune = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        rune = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        rune = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        rune = lead & 0x07;
    } else {
        return text(1, replacement);
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size())
            return settling ? text(i, replacement) : incomplete;
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xc0) != 0x80)
            return text(i, replacement);
        rune = (rune << 6) | (next & 0x3f);
    }
    constexpr std::array<char32_t, 5> shortest{0, 0, 0x80, 0x800, 0x10000};
    if (rune < shortest[length] || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF))
        return text(length, replacement);
    return text(length, rune);
}

/// Modifiers as the terminal numbers them: one more than a sum of 1 (Shift), 2 (Alt), 4 (Ctrl).
Modifiers modifiers_numbered(int number) {
    const int bits = number > 0 ? number - 1 : 0;
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

/// The numbers of a sequence's parameters, at most `N`; nothing unless all are plain numbers
/// (an empty one is 0) that fit.
template <std::size_t N>
std::optional<std::array<int, N>> numbers(std::string_view parameters, std::size_t& count) {
    std::array<int, N> values{};
    count = 0;
    while (true) {
        if (count == N)
            return std::nullopt;
        const std::size_t end = std::min(parameters.find(';'), parameters.size());
        const std::string_view field = parameters.substr(0, end);
        int value = 0;
        if (!field.empty()) {
            const auto [stop, error] =
                std::from_chars(field.data(), field.data() + field.size(), value);
            if (error != std::errc{} || stop != field.data() + field.size() || value < 0)
                return std::nullopt;
        }
        values[count++] = value;
        if (end == parameters.size())
            return values;
        parameters.remove_prefix(end + 1);
    }
}

std::optional<KeyCode> letter_key(char final) {
    switch (final) {
    case 'A':
        return KeyCode::up;
    case 'B':
        return KeyCode::down;
    case 'C':
        return KeyCode::right;
    case 'D':
        return KeyCode::left;
    case 'H':
        return KeyCode::home;
    case 'F':
        return KeyCode::end;
    default:
        return std::nullopt;
    }
}

std::optional<KeyCode> tilde_key(int number) {
    switch (number) {
    case 1:
    case 7:
        return KeyCode::home;
    case 2:
        return KeyCode::insert;
    case 3:
        return KeyCode::delete_key;
    case 4:
    case 8:
        return KeyCode::end;
    case 5:
        return KeyCode::page_up;
    case 6:
        return KeyCode::page_down;
    default:
        return std::nullopt;
    }
}

/// An SGR mouse report: ESC [ < button ; column ; row, then M for a press or motion, m for a
/// release. The button number holds the button (0 to 2, 3 for none) in its low bits, then
/// Shift (4), Alt (8), Ctrl (16), motion (32) and the wheel (64).
std::optional<Event> mouse_report(std::string_view parameters, char final) {
    std::size_t count = 0;
    const auto values = numbers<3>(parameters, count);
    if (!values || count != 3 || (*values)[1] == 0 || (*values)[2] == 0)
        return std::nullopt;
    const int code = (*values)[0];
    const Modifiers modifiers{(code & 4) != 0, (code & 8) != 0, (code & 16) != 0};
    MouseButtons buttons = MouseButtons::none;
    if ((code & 128) != 0)
        return std::nullopt; // Buttons 8 to 11, which nothing here uses.
    if ((code & 64) != 0) {
        if (final == 'm' || (code & 3) > 1)
            return std::nullopt; // Releases of the wheel, and its turns sideways.
        buttons = (code & 3) == 0 ? MouseButtons::wheel_up : MouseButtons::wheel_down;
    } else if (final == 'M') {
        constexpr std::array held{MouseButtons::primary, MouseButtons::middle,
                                  MouseButtons::secondary, MouseButtons::none};
        buttons = held[static_cast<std::size_t>(code & 3)];
    }
    return MouseEvent{(*values)[1] - 1, (*values)[2] - 1, buttons, modifiers};
}

std::optional<Event> csi_event(std::string_view parameters, char final) {
    if (parameters.starts_with('<'))
        return final == 'M' || final == 'm' ? mouse_report(parameters.substr(1), final)
                                            : std::nullopt;
    std::size_t count = 0;
    const auto values = numbers<2>(parameters, count);
    if (!values)
        return std::nullopt;
    const Modifiers modifiers = modifiers_numbered(count == 2 ? (*values)[1] : 0);
    if (final == 'Z')
        return KeyEvent{KeyCode::tab, 0, {true, false, false}};
    const auto code = final == '~' ? tilde_key((*values)[0]) : letter_key(final);
    if (!code)
        return std::nullopt;
    return KeyEvent{*code, 0, modifiers};
}

/// ESC [ parameters, intermediates, final: a byte outside those ranges ends the sequence as
/// garbage, dropped up to that byte.
Step csi(std::string_view bytes) {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i >= InputDecoder::longest_sequence)
            return {i, std::nullopt};
        if (byte >= 0x20 && byte <= 0x3f)
            continue;
        if (byte < 0x40 || byte > 0x7e)
            return {i, std::nullopt};
        return {i + 1, csi_event(bytes.substr(2, i - 2), static_cast<char>(byte))};
    }
    return bytes.size() >= InputDecoder::longest_sequence ? Step{bytes.size(), std::nullopt}
                                                          : incomplete;
}

/// ESC O and one letter, as keypads in application mode send the arrows, Home and End.
Step ss3(std::string_view bytes) {
    if (bytes.size() < 3)
        return incomplete;
    const auto code = letter_key(bytes[2]);
    if (!code)
        return {3, std::nullopt};
    return key(3, *code);
}

Step plain(std::string_view bytes, bool settling) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte < 0x20 || byte == 0x7f)
        return control(bytes[0]);
    if (byte < 0x80)
        return text(1, byte);
    return utf8(bytes, settling);
}

/// An ESC that begins nothing known is the Escape key; one before a key is Alt with it.
Step after_escape(std::string_view bytes, bool settling) {
    if (bytes.size() < 2)
        return settling ? key(1, KeyCode::escape) : incomplete;
    if (bytes[1] == '[' || bytes[1] == 'O') {
        const Step step = bytes[1] == '[' ? csi(bytes) : ss3(bytes);
        if (step.used > 0 || !settling)
            return step;
        return key(1, KeyCode::escape);
    }
    if (bytes[1] == escape)
        return key(1, KeyCode::escape);
    Step step = plain(bytes.substr(1), settling);
    if (step.used == 0)
        return settling ? key(1, KeyCode::escape) : incomplete;
    if (auto* pressed = std::get_if<KeyEvent>(&*step.event))
        pressed->modifiers.alt = true;
    return {step.used + 1, step.event};
}

} // namespace

void InputDecoder::push(std::string_view bytes) {
    pending_ += bytes;
    decode(false);
}

std::optional<Event> InputDecoder::next() {
    if (events_.empty())
        return std::nullopt;
    Event event = events_.front();
    events_.pop_front();
    return event;
}

void InputDecoder::settle() {
    decode(true);
}

void InputDecoder::decode(bool settling) {
    std::string_view rest = pending_;
    while (!rest.empty()) {
        const Step step = rest[0] == escape ? after_escape(rest, settling) : plain(rest, settling);
        if (step.used == 0)
            break;
        if (step.event)
            events_.push_back(*step.event);
        rest.remove_prefix(step.used);
    }
    pending_.erase(0, pending_.size() - rest.size());
}

} // namespace platform::terminal
