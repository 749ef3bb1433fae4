/*
 * Checks hex conversion in both directions: to_hex gives two lowercase digits per byte, and
 * from_hex gives the bytes or an error whose message tells the first thing wrong. The reading test
 * runs over one table whose rows hold either the expected bytes or the expected message.
 */
#include "platform/base/hex.hpp"

#include <gtest/gtest.h>
#include <variant>

namespace platform {
namespace {

TEST(Hex, WritesLowercaseTwoDigitsPerByte) {
    const Bytes bytes{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(to_hex(bytes), "000fa0ff");
    EXPECT_EQ(to_hex(Bytes{}), "");
}

TEST(Hex, ReadsEitherCaseAndNamesTheFirstThingThatIsNoDigit) {
    struct Case {
        std::string_view text;
        std::variant<Bytes, std::string> read; // the bytes, or the reason
    };
    const Case cases[] = {
        {"", Bytes{}},
        {"00ff", Bytes{0x00, 0xff}},
        {"ABcd", Bytes{0xab, 0xcd}},
        {"abc", "Odd number of digits"},
        {"zz0", "Odd number of digits"}, // the length is looked at first
        {"0g", "Invalid character 'g' at position 1"},
        {"0 ", "Invalid character ' ' at position 1"},
        {"+1", "Invalid character '+' at position 0"},
        {"00\xc3\xa9", "Invalid character '\xc3\xa9' at position 2"}, // one character, two bytes
    };
    for (const auto& c : cases) {
        const auto read = from_hex(c.text);
        if (const auto* bytes = std::get_if<Bytes>(&c.read)) {
            EXPECT_EQ(read, *bytes) << c.text;
        } else {
            // Asserted, not just expected: the next line asks for the error, which exists only if
            // the read failed.
            ASSERT_FALSE(read) << c.text;
            EXPECT_EQ(read.error().message(), std::get<std::string>(c.read));
        }
    }
}

} // namespace
} // namespace platform
