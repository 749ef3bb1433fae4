#include "platform/base/hex.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Hex, WritesLowercaseTwoDigitsPerByte) {
    const Bytes bytes{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(to_hex(bytes), "000fa0ff");
    EXPECT_EQ(to_hex(Bytes{}), "");
}

TEST(Hex, ReadsEitherCaseAndRefusesAnythingElse) {
    struct Case {
        std::string_view text;
        std::optional<Bytes> bytes;
    };
    const Case cases[] = {
        {"", Bytes{}},
        {"00ff", Bytes{0x00, 0xff}},
        {"ABcd", Bytes{0xab, 0xcd}},
        {"abc", std::nullopt},   // odd number of digits
        {"0g", std::nullopt},    // not a digit
        {"0 ", std::nullopt},    // blanks are not skipped
        {"+1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_hex(c.text), c.bytes) << c.text;
    }
}

} // namespace
} // namespace platform
