/*
 * Compares what a Writer puts into the caller's buffer, shown as hex, with the expected CBOR
 * bytes.
 */
#include "platform/base/hex.hpp"
#include "platform/cbor/writer.hpp"

#include <gtest/gtest.h>

namespace platform::cbor {
namespace {

TEST(Writer, UsesTheShortestIntegerHead) {
    struct Case {
        std::uint64_t value;
        std::string_view encoding;
    };
    // The values sit on both sides of each step in size: 23 fits in the first byte, 24 takes one
    // more, 256 two, 65536 four and 4294967296 eight.
    const Case cases[] = {
        {0, "00"},
        {23, "17"},
        {24, "1818"},
        {255, "18ff"},
        {256, "190100"},
        {65535, "19ffff"},
        {65536, "1a00010000"},
        {4294967295, "1affffffff"},
        {4294967296, "1b0000000100000000"},
        {18446744073709551615u, "1bffffffffffffffff"},
    };
    for (const auto& c : cases) {
        Bytes out;
        Writer(out).write_unsigned(c.value);
        EXPECT_EQ(to_hex(out), c.encoding) << c.value;
    }
}

TEST(Writer, WritesDefiniteStringsContainersAndSimpleValues) {
    Bytes out;
    Writer writer(out);
    writer.begin_map(1);
    writer.write_text("a");
    // Only the head 83 is written here; the three writes that follow supply the elements it
    // announces.
    writer.begin_array(3);
    writer.write_bytes(Bytes{0xff});
    writer.write_bool(true);
    writer.write_bool(false);
    EXPECT_EQ(to_hex(out), "a1616183"
                           "41ff"
                           "f5f4");
}

} // namespace
} // namespace platform::cbor
