#pragma once

#include "platform/terminal/events.hpp"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

namespace platform::terminal {

/// Turns the bytes a terminal sends into key and mouse events. A plain object: bytes go in,
/// events come out, and the reader of the terminal decides when to wait.
class InputDecoder {
public:
    InputDecoder();
    ~InputDecoder();
    InputDecoder(const InputDecoder&) = delete;
    InputDecoder& operator=(const InputDecoder&) = delete;

    /// Takes bytes as they came; any number, in pieces cut anywhere.
    void push(std::string_view bytes);
    /// The next complete event, or nothing until more bytes come.
    std::optional<Event> next();

    /// Whether bytes are held that may begin a longer sequence, as a lone ESC may: after
    /// `ambiguity_wait` with no more bytes, `settle` takes them as they are.
    bool holding() const { return holding_; }
    std::chrono::milliseconds ambiguity_wait() const;
    void settle();

private:
    struct Library;
    void decode(bool force);

    std::unique_ptr<Library> library_;
    std::deque<Event> events_;
    bool holding_ = false;
};

} // namespace platform::terminal
