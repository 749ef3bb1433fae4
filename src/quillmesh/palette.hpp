#pragma once

// The colours and animals that tell participants apart. Both tables are keyed from 1, so that the
// zero of a fresh profile means "none chosen yet"; every peer knows the same tables, and a key
// travels in place of the colour or the animal itself.

#include "platform/terminal/style.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillmesh {

/// The keys of the colour table: 1 to 46.
inline constexpr std::int64_t color_count = 46;
/// The keys of the emoji table: 1 to 31.
inline constexpr std::int64_t emoji_count = 31;

/// The colour of `key`; the terminal's default colour (nothing) for a key not in the table.
std::optional<platform::terminal::Rgb> get_color(std::int64_t key);
/// The animal of `key`, one grapheme; empty for a key not in the table.
std::string_view get_emoji(std::int64_t key);

} // namespace quillmesh
