#include "platform/cbor/item_scanner.hpp"
#include "support/hex_bytes.hpp"

#include <gtest/gtest.h>

namespace platform::cbor {
namespace {

using test_support::hex_bytes;

/// Feeds `item` one byte at a time: no size until the last byte, then exactly the item's.
void expect_found_piecewise(const Bytes& item) {
    ItemScanner scanner(1024);
    Bytes buffered;
    for (std::size_t i = 0; i < item.size(); ++i) {
        buffered.push_back(item[i]);
        auto scanned = scanner.scan(buffered);
        ASSERT_TRUE(scanned) << scanned.error().debug();
        if (i + 1 < item.size()) {
            ASSERT_FALSE(*scanned) << "complete after " << i + 1 << " of " << item.size();
        } else {
            ASSERT_EQ(*scanned, item.size());
        }
    }
}

TEST(ItemScannerTest, FindsTheEndOfItemsThatArriveByteByByte) {
    const char* items[] = {
        "a2647479706564446f6e656576616c7565f6", // map with text keys
        "9f0102ff",                             // indefinite array
        "7f626869626869ff",                     // indefinite text in chunks
        "c2490100000000000000ff",               // tagged byte string
        "bf6161a1616280ff",                     // indefinite map, nested empty array
        "1bffffffffffffffff",                   // eight-byte integer
        "820140",                               // empty byte string inside
        "d8188183f4f5f7",                       // tag, array of simple values
        "8501 18ff c001 19ffff 17",             // small integers among longer heads
    };
    for (const char* item : items) {
        SCOPED_TRACE(item);
        expect_found_piecewise(hex_bytes({item}));
    }
}

TEST(ItemScannerTest, GivesTheFirstItemAndStartsAfreshForTheNext) {
    ItemScanner scanner(1024);
    const Bytes two = hex_bytes({"820102", "a0"});
    auto first = scanner.scan(two);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, 3u);
    auto second = scanner.scan(ByteView(two).subspan(3));
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**second, 1u);
}

TEST(ItemScannerTest, RefusesMalformedDeepAndOversizedItems) {
    struct Case {
        const char* hex;
        std::string debug;
    };
    const Case cases[] = {
        {"1c", "Syntax(0)"},              // reserved additional information
        {"ff", "Syntax(0)"},              // a break outside any indefinite item
        {"9fc1ff", "Syntax(2)"},          // a break right after a tag
        {"5f6161ff", "Syntax(1)"},        // a text chunk in a byte string
        {"3f", "Syntax(0)"},              // negative integers have no indefinite form
        {"5a00100000", "TooLarge(1024)"}, // declared length past the limit, before its bytes
        {"9b0000000100000000", "TooLarge(1024)"},
    };
    for (const auto& c : cases) {
        ItemScanner scanner(1024);
        auto scanned = scanner.scan(hex_bytes({c.hex}));
        ASSERT_FALSE(scanned) << c.hex;
        EXPECT_EQ(scanned.error().debug(), c.debug) << c.hex;
    }
}

TEST(ItemScannerTest, AllowsNestingUpToTheReadersLimit) {
    for (const std::size_t depth : {std::size_t{256}, std::size_t{257}}) {
        Bytes nested(depth, 0x81);
        nested.push_back(0x00);
        ItemScanner scanner(1024);
        auto scanned = scanner.scan(nested);
        if (depth == 256) {
            ASSERT_TRUE(scanned && *scanned);
            EXPECT_EQ(**scanned, nested.size());
        } else {
            ASSERT_FALSE(scanned);
            EXPECT_EQ(scanned.error().debug(), "RecursionLimitExceeded");
        }
    }
}

} // namespace
} // namespace platform::cbor
