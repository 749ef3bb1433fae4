/*
 * Compares the BLAKE3 digests of the empty input and of "abc", written as hex, with fixed expected
 * values.
 */
#include "platform/base/hex.hpp"
#include "platform/crypto/blake3.hpp"

#include <gtest/gtest.h>

namespace platform::crypto {
namespace {

TEST(Blake3, HashesAsTheReferenceDoes) {
    EXPECT_EQ(to_hex(blake3({})),
              "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(to_hex(blake3(as_bytes("abc"))),
              "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

} // namespace
} // namespace platform::crypto
