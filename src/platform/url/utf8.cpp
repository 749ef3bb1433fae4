#include "platform/url/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <unicode/utf8.h>

namespace platform::url {

std::string well_formed_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // A sequence is at most four bytes long, so each step looks at no more than four; that keeps
    // ICU's 32-bit offsets small whatever the length of the text.
    for (std::size_t start = 0; start < text.size();) {
        const auto window =
            static_cast<std::int32_t>(std::min<std::size_t>(text.size() - start, 4));
        std::int32_t length = 0;
        UChar32 code_point = 0;
        U8_NEXT(bytes + start, length, window, code_point);
        if (code_point < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.data() + start, static_cast<std::size_t>(length));
        }
        start += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace platform::url
