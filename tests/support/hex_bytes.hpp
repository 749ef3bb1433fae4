#pragma once

#include "platform/base/bytes.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/invariant.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace test_support {

/// Bytes written in a test as hex pieces, joined in order: the bytes a document gives, spelled out.
/// Blanks may group the digits.
inline platform::Bytes hex_bytes(std::initializer_list<std::string_view> pieces) {
    platform::Bytes out;
    for (const auto piece : pieces) {
        std::string digits;
        for (const char c : piece) {
            if (c != ' ')
                digits += c;
        }
        const auto bytes = platform::from_hex(digits);
        if (!bytes)
            platform::invariant_broken("a test wrote bad hex");
        out.insert(out.end(), bytes->begin(), bytes->end());
    }
    return out;
}

} // namespace test_support
