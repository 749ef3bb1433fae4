/*
 * Checks UTF-8 in one pass, one sequence per round: the lead byte fixes the length and the range
 * allowed for the second byte.
 */
#include "platform/base/utf8.hpp"

namespace platform {

bool is_valid_utf8(ByteView bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Byte lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        Byte low = 0x80;  // bounds of the second byte, which rule out overlong forms,
        Byte high = 0xbf; // surrogates and code points above U+10FFFF
        // Leads 0xc0 and 0xc1 are left out because they could only spell overlong forms of ASCII.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0)
                low = 0xa0;
            if (lead == 0xed)
                high = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0)
                low = 0x90;
            if (lead == 0xf4)
                high = 0x8f;
        } else {
            return false;
        }
        // Comes before any look at the following bytes, so a sequence cut off by the end of input
        // is refused, not read past.
        if (bytes.size() - i < length)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        // The second byte was checked above; later ones need only the form 10xxxxxx. For e2 82 ac,
        // 0x82 lies within 0x80 to 0xbf, 0xac passes here, and `i` moves on by 3.
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace platform
