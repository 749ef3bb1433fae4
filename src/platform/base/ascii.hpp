#pragma once

#include <string>
#include <string_view>

namespace platform {

/// `c` with an ASCII capital turned into its small letter; every other byte, UTF-8 ones
/// included, as it is. Names on the wire (URL schemes and hosts, DNS labels) compare this way.
constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `text` with each ASCII capital in small letters.
inline std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

} // namespace platform
