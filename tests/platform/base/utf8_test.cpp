#include "platform/base/utf8.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Utf8, TakesShortestFormsUpToTheLastCodePointAndNothingElse) {
    struct Case {
        std::string_view hex;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"61 c3a9 e282ac f09f9880", true}, // one to four bytes: "a", "é", "€", an emoji
        {"f48fbfbf", true},                // U+10FFFF
        {"c2", false},                     // cut short
        {"e282", false},
        {"80", false},       // a continuation byte first
        {"c0af", false},     // overlong, two bytes
        {"e08080", false},   // overlong, three bytes
        {"f08f8080", false}, // overlong, four bytes
        {"eda080", false},   // a surrogate
        {"f4908080", false}, // past U+10FFFF
        {"f5808080", false},
        {"e228a1", false}, // a second byte that continues nothing
        {"f0908028", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_valid_utf8(test_support::hex_bytes({c.hex})), c.valid) << c.hex;
}

} // namespace
} // namespace platform
