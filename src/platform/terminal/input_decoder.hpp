#pragma once

#include "platform/terminal/events.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace platform::terminal {

/// Turns the bytes a terminal sends into key and mouse events: UTF-8 text, control keys, the
/// CSI and SS3 sequences of the named keys and SGR mouse reports. Anything else is dropped, a
/// byte at a time or a whole sequence, and never held for long. A plain object: bytes go in,
/// events come out, and the reader of the terminal decides when to wait.
class InputDecoder {
public:
    /// How long a lone ESC waits for the rest of a sequence before it counts as the Escape key.
    static constexpr std::chrono::milliseconds ambiguity_wait{50};
    /// The longest control sequence read; a longer one is garbage and dropped.
    static constexpr std::size_t longest_sequence = 64;

    /// Takes bytes as they came; any number, in pieces cut anywhere.
    void push(std::string_view bytes);
    /// The next complete event, or nothing until more bytes come.
    std::optional<Event> next();

    /// Whether bytes are held that may begin a longer sequence, as a lone ESC may: after
    /// `ambiguity_wait` with no more bytes, `settle` takes them as they are.
    bool holding() const { return !pending_.empty(); }
    void settle();

private:
    void decode(bool settling);

    std::string pending_;
    std::deque<Event> events_;
};

} // namespace platform::terminal
