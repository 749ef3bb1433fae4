#include "quillmesh/palette.hpp"

#include <array>

namespace quillmesh {
namespace {

using platform::terminal::Rgb;

constexpr std::array<std::uint32_t, color_count> colors = {
    0xFFFACD, 0xADD8E6, 0xF08080, 0xE0FFFF, 0xFAFAD2, 0xD3D3D3, 0x90EE90, 0xFFB6C1,
    0xFFA07A, 0x20B2AA, 0x87CEFA, 0x778899, 0xB0C4DE, 0xFFFFE0, 0x32CD32, 0xFAF0E6,
    0x66CDAA, 0x0000CD, 0xBA55D3, 0x9370DB, 0x3CB371, 0x7B68EE, 0x00FA9A, 0x48D1CC,
    0xC71585, 0x191970, 0xF5FFFA, 0xFFE4E1, 0xFFE4B5, 0xFFDEAD, 0xFDF5E6, 0x6B8E23,
    0xFFA500, 0xFF4500, 0xDA70D6, 0xEEE8AA, 0x98FB98, 0xAFEEEE, 0xDB7093, 0xFFEFD5,
    0xFFDAB9, 0xCD853F, 0xFFC0CB, 0xDDA0DD, 0xB0E0E6, 0x7CFC00,
};

constexpr std::array<std::string_view, emoji_count> emojis = {
    "\U0001F98D",                   // gorilla
    "\U0001F9A7",                   // orangutan
    "\U0001F436",                   // dog face
    "\U0001F415",                   // dog
    "\U0001F9AE",                   // guide dog
    "\U0001F415\u200D\U0001F9BA",   // service dog
    "\U0001F429",                   // poodle
    "\U0001F43A",                   // wolf face
    "\U0001F98A",                   // fox face
    "\U0001F99D",                   // raccoon
    "\U0001F431",                   // cat face
    "\U0001F408",                   // cat
    "\U0001F408\u200D\u2B1B",       // black cat
    "\U0001F981",                   // lion face
    "\U0001F42F",                   // tiger face
    "\U0001F405",                   // tiger
    "\U0001F434",                   // horse face
    "\U0001FACE",                   // moose
    "\U0001FACF",                   // donkey
    "\U0001F40E",                   // horse
    "\U0001F984",                   // unicorn face
    "\U0001F993",                   // zebra face
    "\U0001F98C",                   // deer
    "\U0001F9AC",                   // bison
    "\U0001F42E",                   // cow face
    "\U0001F43B",                   // bear face
    "\U0001F43B\u200D\u2744\uFE0F", // polar bear
    "\U0001F428",                   // koala
    "\U0001F43C",                   // panda face
    "\U0001F998",                   // kangaroo
    "\U0001F435",                   // monkey face
};

/// The table's index of `key`, checked against the table's length: keys come from peers.
template <typename Table>
std::optional<std::size_t> index_of(const Table& table, std::int64_t key) {
    if (key < 1 || key > static_cast<std::int64_t>(table.size()))
        return std::nullopt;
    return static_cast<std::size_t>(key - 1);
}

} // namespace

std::optional<Rgb> get_color(std::int64_t key) {
    if (const auto index = index_of(colors, key))
        return Rgb::from_hex(colors[*index]);
    return std::nullopt;
}

std::string_view get_emoji(std::int64_t key) {
    if (const auto index = index_of(emojis, key))
        return emojis[*index];
    return {};
}

} // namespace quillmesh
