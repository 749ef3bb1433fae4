/*
 * Encodes cursor and presence payloads to JSON text and decodes such text back, comparing with
 * exact strings and values. Decoding is then tried on bodies that are incomplete, out of range, of
 * the wrong type or not JSON at all, where it must return nothing.
 */
#include "quillmesh/payloads.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillmesh;

platform::ByteView bytes(std::string_view text) {
    return platform::as_bytes(text);
}

TEST(Payloads, CellsAndPresenceAreCompactJsonWithKeysInOrder) {
    EXPECT_EQ(encode_cursor({3, 4, 46}), R"({"x":3,"y":4,"color_idx":46})");
    EXPECT_EQ(decode_cursor(bytes(encode_cursor({-1, 9, 2}))), (CursorPayload{-1, 9, 2}));
    EXPECT_EQ(encode_presence({"Ada", 31, 46}),
              R"({"name":"Ada","emoji_idx":31,"color_idx":46,"last_seen":"0001-01-01T00:00:00Z"})");
    // Empty and zero fields are left out; the time never is.
    EXPECT_EQ(encode_presence({"", 0, 5}), R"({"color_idx":5,"last_seen":"0001-01-01T00:00:00Z"})");
    EXPECT_EQ(decode_presence(bytes(encode_presence({"Ada", 31, 46}))),
              (PresencePayload{"Ada", 31, 46}));
}

TEST(Payloads, WhatAPeerSendsIsCheckedFieldByField) {
    // A missing field decodes as zero, and the unknown key "z" in the next case is ignored. The
    // two integers there are the exact ends of the 64-bit range.
    EXPECT_EQ(decode_cursor(bytes(R"({"x":1})")), (CursorPayload{1, 0, 0}));
    EXPECT_EQ(decode_cursor(bytes(R"({"x":9223372036854775807,"y":-9223372036854775808,"z":1})")),
              (CursorPayload{INT64_MAX, INT64_MIN, 0}));
    // A null time is accepted, as is a boolean "online", though neither shows up in the decoded
    // value.
    EXPECT_EQ(decode_presence(bytes(R"({"emoji_idx":3,"online":true,"last_seen":null})")),
              (PresencePayload{"", 3, 0}));
    // 2024 is a leap year, so 29 February is a real date; a fraction and a numeric offset are
    // allowed too.
    EXPECT_TRUE(decode_presence(bytes(R"({"last_seen":"2024-02-29T23:59:59.5+01:00"})")));
    const char* bad_cursors[] = {
        R"({"x":9223372036854775808})",  // one past the largest integer
        R"({"x":-9223372036854775809})", // one below the smallest
        R"({"x":1e400})",
        R"({"x":1.5})",
        R"({"x":"1"})",
        R"([1,2,3])",
        R"({"x":1)",
        "",
        "\xff",
    };
    for (const char* body : bad_cursors)
        EXPECT_FALSE(decode_cursor(bytes(body))) << body;
    // The second date fails because 2023 has no 29 February, the third because it lacks a zone.
    const char* bad_presence[] = {
        R"({"last_seen":"yesterday"})",
        R"({"last_seen":"2023-02-29T00:00:00Z"})",
        R"({"last_seen":"2024-01-01T00:00:00"})",
        R"({"last_seen":5})",
        R"({"name":7})",
        R"({"online":"yes"})",
    };
    for (const char* body : bad_presence)
        EXPECT_FALSE(decode_presence(bytes(body))) << body;
}

} // namespace
