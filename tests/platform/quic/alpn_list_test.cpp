/*
 * Checks a protocol list's byte form at hand-counted offsets, and how its decoder treats foreign
 * and broken input. A body is a two-byte list length, then entries of one length byte and their
 * bytes.
 */
#include "platform/quic/tls_session.hpp"

#include <gtest/gtest.h>

namespace platform::quic {
namespace {

Alpn filled(Byte value) {
    Alpn alpn;
    alpn.fill(value);
    return alpn;
}

TEST(AlpnList, EncodesEachIdentifierWithItsLengthAfterTheListLength) {
    const auto body = encode_alpn_list({filled(1), filled(2)});
    // Each entry takes 1 + 32 bytes, so the list length is 66 and the second entry's length byte
    // sits at 2 + 33 = 35.
    ASSERT_EQ(body.size(), 2u + 2 * 33);
    EXPECT_EQ(body[0], 0);
    EXPECT_EQ(body[1], 66);
    EXPECT_EQ(body[2], 32);
    EXPECT_EQ(body[35], 32);
    EXPECT_EQ(decode_alpn_list(body), (std::vector<Alpn>{filled(1), filled(2)}));
}

TEST(AlpnList, KeepsOnlyThirtyTwoByteEntries) {
    // The list length 37 covers a four-byte entry and a 33-byte one; the short entry is skipped,
    // not refused.
    Bytes body{0, 4 + 33, 3, 'h', '2', '3'};
    body.push_back(32);
    body.insert(body.end(), 32, 7);
    EXPECT_EQ(decode_alpn_list(body), (std::vector<Alpn>{filled(7)}));
}

TEST(AlpnList, RefusesMalformedLists) {
    const std::vector<Bytes> malformed = {{},               // no list length
                                          {0},              // half a list length
                                          {0, 5, 4, 1, 2},  // list length beyond the body
                                          {0, 2, 3, 1},     // entry beyond the list
                                          {0, 1, 0},        // empty entry
                                          {0, 2, 1, 9, 9}}; // bytes after the list
    for (const auto& body : malformed)
        EXPECT_EQ(decode_alpn_list(body), std::nullopt) << ::testing::PrintToString(body);
}

} // namespace
} // namespace platform::quic
