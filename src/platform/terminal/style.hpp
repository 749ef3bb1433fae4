#pragma once

#include <cstdint>
#include <optional>

namespace platform::terminal {

/// A 24-bit colour, written to the terminal as it stands rather than mapped to a palette.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    /// The colour of a 0xRRGGBB value.
    static constexpr Rgb from_hex(std::uint32_t value) {
        return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value)};
    }

    bool operator==(const Rgb&) const = default;
};

/// How a cell is drawn. The default style is the terminal's own colours, not dim.
struct Style {
    /// The terminal's default foreground when absent.
    std::optional<Rgb> foreground;
    bool dim = false;

    bool operator==(const Style&) const = default;
};

} // namespace platform::terminal
